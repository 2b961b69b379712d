// The page a browser gets for a form: the form data with the host style
// sheet and the host's script in front. The script talks to the form's
// server at its absolute address, whatever <base> the form holds: it hands
// the links the user follows to "navigate", fetches script texts from
// "script" and runs them, answering "done", and reports the page going away
// at "closed". The page's state is its document with every control's value,
// checked and selected state written into those attributes; it goes to
// "state" in numbered pieces whenever the page changes and before each
// report, and every report names the state it goes with, so that the server
// knows when one did not arrive. A page whose form is hidden or gone says
// so and takes no more input.
#pragma once

#include <string>
#include <vector>

namespace quaver {

// Marks the elements the host puts into a page, so that the document a
// page reports back holds the form's own elements only.
inline constexpr const char* HostElementMark = "data-form-host";

// What a page shows when its form is hidden or gone.
inline constexpr const char* ClosedPageText = "This form is closed.";

// An attribute a block set on the elements with an id (else a name).
struct TAttributeChange {
  std::string Element, Name, Value;
};

// serverUrl is the folder of the page's own addresses, ending in "/"; the
// changes are made to the page once its document is loaded.
std::string FormPage(const std::string& formData, const std::string& styleSheet, const std::string& serverUrl,
                     const std::vector<TAttributeChange>& changes);

// A script (and JSON) string literal of the text, each byte kept, that
// cannot end a <script> element.
std::string ScriptString(const std::string& text);

// Script that makes the change in an open page.
std::string AttributeChangeScript(const TAttributeChange& change);

}  // namespace quaver
