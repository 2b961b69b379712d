// The page a browser gets for a form: the form data with the host style
// sheet and the host's script in front. The script hands link clicks to
// the form's "navigate" address, fetches script texts from "script" and
// runs them, answering "done" with the page's document, and reports the
// page going away at "closed"; all addresses are relative to the page's.
#pragma once

#include <string>

namespace quaver {

// Marks the elements the host puts into a page, so that the document a
// page reports back holds the form's own elements only.
inline constexpr const char* HostElementMark = "data-form-host";

std::string FormPage(const std::string& formData, const std::string& styleSheet);

}  // namespace quaver
