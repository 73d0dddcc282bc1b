// The form sheets of the preset browser, one open at a time; the number is what the model stores.
#pragma once

#include <cstdint>

namespace velmorant::ui {

enum class Form : std::uint8_t {
    none = 0,
    sign_in = 1,
    create_account = 2,
    account = 3, // buttons only
    change_password = 4,
    delete_account = 5,
    share = 6,
    edit = 7,
    report = 8,
    save_online = 9,
    move_to_folder = 10,
    share_copy = 11,
    new_folder = 12,
    duplicate = 13,
    rename = 14,
    new_local_folder = 15,
};

} // namespace velmorant::ui
