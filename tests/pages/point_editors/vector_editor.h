// A point editor over a plain vector of points, for the tests of the shared base: every slot is
// free or holds a point, the subclass operations log what they were asked, and a few flags choose
// the answers (editable, selectable, removable, adjustable, the type entries).
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pages/point_editors/point_editor.h"
#include "tests/pages/page_model.h"

namespace velmorant::test {

class VectorEditor : public ui::PointEditor {
public:
    std::vector<std::optional<ui::Point>> points; // one per slot; empty: a free slot
    std::set<int> fixed;                          // points that are not removable
    std::vector<std::string> types;               // labels of the type entries of every point
    bool can_edit = true;
    bool can_select = false;
    bool adjusts = false;
    Readout readout{"POINT", "0.50  0.25", ""};
    std::vector<std::string> calls; // "move 0 12.000 30.000", "add ...", "remove 1", "group ..."
    std::set<int> group;            // what begin_group_move was handed
    std::vector<ui::Point> group_start;
    std::function<void(int)> on_change; // after every move or add

    VectorEditor(ui::EditorModel& m, int slot_count) : PointEditor(m), points(std::size_t(slot_count)) {}

    int slots() const override { return int(points.size()); }
    bool present(int i) const override { return points[std::size_t(i)].has_value(); }
    ui::Point position(int i) const override { return *points[std::size_t(i)]; }
    void move_to(int i, double x, double y) override {
        calls.push_back("move " + std::to_string(i) + " " + PageModel::number(x) + " " +
                        PageModel::number(y));
        points[std::size_t(i)] = ui::Point{x, y};
        if (on_change) on_change(i);
    }
    int add_at(double x, double y) override {
        for (std::size_t i = 0; i < points.size(); ++i)
            if (!points[i]) {
                points[i] = ui::Point{x, y};
                calls.push_back("add " + std::to_string(i));
                if (on_change) on_change(int(i));
                return int(i);
            }
        return -1;
    }
    bool removable(int i) const override { return !fixed.count(i); }
    void remove(int i) override {
        calls.push_back("remove " + std::to_string(i));
        points[std::size_t(i)].reset();
    }
    std::vector<ui::MenuItem> type_items(int) override {
        std::vector<ui::MenuItem> items;
        for (auto const& label : types) {
            ui::MenuItem item;
            item.label = label;
            items.push_back(std::move(item));
        }
        return items;
    }
    bool adjust(int i, double delta, bool shift, bool fine) override {
        calls.push_back("adjust " + std::to_string(i) + " " + PageModel::number(delta) +
                        (shift ? " shift" : "") + (fine ? " fine" : ""));
        return adjusts;
    }
    Readout describe(int) const override { return readout; }
    ui::Color colour(ui::Theme const& theme, int) const override { return theme.secondary; }
    bool editable() const override { return can_edit; }
    bool selectable() const override { return can_select; }
    void begin_group_move(std::set<int> const& selected) override {
        group = selected;
        group_start.clear();
        for (int i : selected) group_start.push_back(position(i));
    }
    void move_group(double dx, double dy) override {
        calls.push_back("group " + PageModel::number(dx) + " " + PageModel::number(dy));
        std::size_t k = 0;
        for (int i : group) {
            points[std::size_t(i)] = ui::Point{group_start[k].x + dx, group_start[k].y + dy};
            ++k;
        }
    }
};

} // namespace velmorant::test
