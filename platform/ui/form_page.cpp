#include "platform/ui/form_page.h"

#include <cctype>

namespace quaver {

namespace {

// A link whose href has no scheme is handed on as the browser control
// resolved it against "about:blank". Messages go out one after the other,
// so links arrive in the order they were clicked. A hidden form (410)
// stops polling and closes its page.
constexpr const char* kHostScript = R"JS((function () {
  var base = location.pathname.replace(/[^\/]*$/, '');
  var queue = Promise.resolve();
  var stopped = false;
  function send(what, body) {
    queue = queue.then(function () {
      return fetch(base + what, {method: 'POST', body: body, cache: 'no-store'});
    }).catch(function () {});
    return queue;
  }
  function documentText() {
    var copy = document.documentElement.cloneNode(true);
    copy.querySelectorAll('[data-form-host]').forEach(function (e) { e.remove(); });
    return copy.outerHTML;
  }
  window.addEventListener('click', function (e) {
    var link = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    if (!link || e.defaultPrevented) return;
    var href = link.getAttribute('href');
    if (/^javascript:/i.test(href)) return;
    e.preventDefault();
    send('navigate', /^[a-z][a-z0-9+.\-]*:/i.test(href) ? href : 'about:blank' + href);
  });
  function stop() {
    stopped = true;
    window.close();
    document.documentElement.innerHTML = '';
  }
  function poll() {
    fetch(base + 'script', {method: 'POST', cache: 'no-store'}).then(function (r) {
      if (r.status === 410) return stop();
      if (r.status !== 200) return;
      var id = r.headers.get('X-Script-Id');
      return r.text().then(function (code) {
        try { (0, eval)(code); } catch (err) {}
        return send('done?id=' + id, documentText());
      });
    }).then(function () {
      if (!stopped) setTimeout(poll, 100);
    }, function () { stopped = true; });
  }
  window.addEventListener('pagehide', function () {
    if (!stopped) navigator.sendBeacon(base + 'closed', '');
  });
  poll();
})();)JS";

// Where the host's elements go: after a leading document type, else first.
size_t InsertionPoint(const std::string& formData) {
  size_t start = 0;
  while (start < formData.size() && std::isspace(static_cast<unsigned char>(formData[start]))) ++start;
  static const std::string doctype = "<!doctype";
  if (formData.size() - start < doctype.size()) return 0;
  for (size_t i = 0; i < doctype.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(formData[start + i])) != doctype[i]) return 0;
  const size_t end = formData.find('>', start);
  return end == std::string::npos ? 0 : end + 1;
}

}  // namespace

std::string FormPage(const std::string& formData, const std::string& styleSheet) {
  const std::string mark = HostElementMark;
  const std::string host = "<style " + mark + ">\r\n" + styleSheet + "\r\n</style><script " + mark + ">" +
                           kHostScript + "</script>";
  std::string page = formData;
  page.insert(InsertionPoint(formData), host);
  return page;
}

}  // namespace quaver
