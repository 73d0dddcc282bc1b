#include "editor/page_stand_ins.h"

namespace velmorant::ui {

void build_page(Component&, EditorModel&, Page, Size) {}

} // namespace velmorant::ui
