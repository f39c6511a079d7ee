#pragma once
// The launcher's Phone and Contacts sections: a typed phone number, or one
// named after a contact verb ("call 555-1234"), offered as call, message or
// FaceTime rows; a person looked up in the address book ("call anna"). The
// address book and the clipboard block, so their rows are fetched.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "people/people.h"
#include "quick_panel/item.h"

namespace quick_panel {

// "Phone": the rows for a number in the query; for the bare word "call" a
// row that waits for the clipboard's number.
Items phone_section(std::string_view query);
// "Contacts": a row that waits for the address book, when the query asks to
// reach somebody by name.
Items contacts_section(std::string_view query);

// One row per way for a phone number.
Items number_rows(std::initializer_list<people::Way> ways, const std::string& number);
// The Call and Message rows for the clipboard's text when it is a phone
// number, else a row that says there is none.
Items clipboard_number_rows(const std::optional<std::string>& clipboard);

// The Contacts rows: `access` as tl_contacts_access answers, `found` what
// people::find found; one row saying so when nobody was found.
Items contact_rows(people::Way way, const std::string& name, int access,
                   const std::optional<std::vector<people::Reach>>& found);

// The fetched rows of a Fetch::Reach (blocks: the clipboard or the address book).
Items reach_rows(people::Way way, const std::string& name, bool clipboard,
                 const std::function<std::optional<std::string>()>& read_clipboard);

}  // namespace quick_panel
