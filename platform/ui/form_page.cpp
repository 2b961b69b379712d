/*
 * Turns form data into a page by inserting a style element and a script ahead of the form's own
 * content, and writes the script texts for an open page. In the browser one promise queue orders
 * uploads and reports: the document's state goes up first, if the server lacks it, then the
 * followed link or finished script that names its version. Beside it a poll fetches scripts to
 * run, again 50 ms after the last answer was dealt with. Attribute changes take one path,
 * formHostSetAttribute, whether listed in the page or sent later.
 */
#include "platform/ui/form_page.h"

#include <cctype>
#include <cstdio>

namespace quaver {

namespace {

// A link whose href has no scheme is handed on as the browser control
// resolved it against "about:blank", unless a <base> says how it resolves.
// Messages go out one after the other, so links arrive in the order they
// were clicked. Middle clicks, image maps and the links of frames the page
// can reach count as links. A hidden form (410), a form whose server has
// gone and a page reloaded with new form data (205) stop polling.
constexpr const char* kHostScript = R"JS(
  var queue = Promise.resolve();
  var stopped = false;
  // The page's state goes up in numbered versions, each in pieces; every
  // report that needs it names the version it goes with, so that the server
  // knows when it lacks it. "synced" is the text the server holds whole.
  var page = Math.random().toString(36).slice(2), version = 0, synced = '', syncedVersion = 0;
  var pieceSize = 1048576, editing = false, syncing = false;
  window.formHostSaved = true;
  function post(what, body) {
    return fetch(server + what, {method: 'POST', body: body, cache: 'no-store'}).then(function (r) {
      if (!r.ok) throw new Error(r.status);
    });
  }
  function stateAddress(what, n, size) {
    return what + (what.indexOf('?') < 0 ? '?' : '&') + 'page=' + page + '&state=' + n +
        (size === undefined ? '' : '&size=' + size);
  }
  // Answers the number of the state as it is now, uploaded unless the
  // server holds it already; a failed upload leaves the server without it.
  function upload() {
    var text = documentText();
    if (text === synced) return Promise.resolve(syncedVersion);
    var n = ++version, bytes = new TextEncoder().encode(text), at = 0;
    function next() {
      var end = Math.min(at + pieceSize, bytes.length);
      return post(stateAddress('state?at=' + at, n, bytes.length), bytes.subarray(at, end)).then(function () {
        at = end;
        if (at < bytes.length) return next();
        synced = text;
        syncedVersion = n;
      });
    }
    return next().then(function () { return n; }, function () { return n; });
  }
  function sendWithState(what, body) {
    queue = queue.then(upload).then(function (n) { return post(stateAddress(what, n), body); }).catch(function () {});
    return queue;
  }
  // What the user changes goes up as it changes, one upload at a time, so
  // that a page closed needs to send little.
  function edited() {
    if (stopped) return;
    editing = true;
    window.formHostSaved = false;
    if (!syncing) sync();
  }
  function sync() {
    syncing = true;
    editing = false;
    queue = queue.then(upload).catch(function () {}).then(function () {
      syncing = false;
      if (editing && !stopped) sync();
      else window.formHostSaved = documentText() === synced;
    });
  }
  function reflect(live, copy) {
    var tag = live.tagName;
    if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') copy.setAttribute('value', live.value);
    var state = tag === 'OPTION' ? 'selected' : tag === 'INPUT' && /^(checkbox|radio)$/i.test(live.type) ? 'checked' : '';
    if (state && live[state]) copy.setAttribute(state, state);
    else if (state) copy.removeAttribute(state);
  }
  function documentText() {
    var root = document.documentElement, copy = root.cloneNode(true);
    var live = root.getElementsByTagName('*'), copies = copy.getElementsByTagName('*');
    for (var i = 0; i < live.length && i < copies.length; i++) reflect(live[i], copies[i]);
    copy.querySelectorAll('[data-form-host]').forEach(function (e) { e.remove(); });
    return copy.outerHTML;
  }
  function matching(id) {
    var all = document.getElementsByTagName('*'), found = [];
    ['id', 'name'].some(function (key) {
      for (var i = 0; i < all.length; i++) if (all[i].getAttribute(key) === id) found.push(all[i]);
      return found.length > 0;
    });
    return found;
  }
  window.formHostSetAttribute = function (id, name, value) {
    var key = name.toLowerCase(), on = !/^(0|false|)$/i.test(value);
    matching(id).forEach(function (e) {
      if ((key === 'checked' || key === 'selected') && !on) e.removeAttribute(key);
      else e.setAttribute(key, value);
      if (key === 'value' && 'value' in e) e.value = value;
      if ((key === 'checked' || key === 'selected') && key in e) e[key] = on;
    });
  };
  function address(link) {
    var href = link.getAttribute('href');
    if (link.ownerDocument.querySelector('base[href]')) return link.href;
    return /^[a-z][a-z0-9+.\-]*:/i.test(href) ? href : 'about:blank' + href;
  }
  function follow(e) {
    if (e.type === 'auxclick' && e.button !== 1) return;
    var link = e.target && e.target.closest ? e.target.closest('a[href], area[href]') : null;
    if (!link || e.defaultPrevented || /^\s*javascript:/i.test(link.getAttribute('href'))) return;
    e.preventDefault();
    if (stopped) return;
    sendWithState('navigate', address(link));
  }
  function watch(doc) {
    doc.addEventListener('click', follow);
    doc.addEventListener('auxclick', follow);
    doc.addEventListener('load', function (e) {
      if (e.target.tagName === 'IFRAME') try { watch(e.target.contentDocument); } catch (err) {}
    }, true);
  }
  function ignore(e) {
    e.preventDefault();
    e.stopImmediatePropagation();
  }
  function closed() {
    if (stopped) return;
    stopped = true;
    ['keydown', 'keypress', 'beforeinput', 'input', 'mousedown', 'click', 'auxclick', 'submit'].forEach(function (t) {
      window.addEventListener(t, ignore, true);
    });
    document.querySelectorAll('input, textarea, select, button').forEach(function (e) { e.disabled = true; });
    var note = document.createElement('div');
    note.setAttribute('data-form-host', '');
    note.textContent = closedText;
    note.style.cssText = 'position: fixed; left: 0; top: 0; right: 0; bottom: 0; z-index: 2147483647; ' +
        'display: flex; align-items: center; justify-content: center; background: rgba(240, 240, 240, 0.85); ' +
        'color: #000; font: bold 12pt Verdana, sans-serif';
    (document.body || document.documentElement).appendChild(note);
  }
  function poll() {
    fetch(server + 'script', {method: 'POST', cache: 'no-store'}).then(function (r) {
      if (r.status === 410) return closed();
      if (r.status === 205) {
        stopped = true;
        return location.reload();
      }
      if (r.status !== 200) return;
      var id = r.headers.get('X-Script-Id');
      return r.text().then(function (code) {
        try { (0, eval)(code); } catch (err) {}
        return sendWithState('done?id=' + id, '');
      });
    }).then(function () {
      if (!stopped) setTimeout(poll, 50);
    }, closed);
  }
  // A beacon carries little: the state goes along only when the server
  // lacks it, and the server reports a state that could not go.
  window.addEventListener('pagehide', function () {
    if (stopped) return;
    var text = documentText();
    if (text === synced) return navigator.sendBeacon(server + stateAddress('closed', syncedVersion), '');
    var n = ++version, bytes = new TextEncoder().encode(text);
    // Chromium takes a beacon past 64 KB and then drops it.
    if (bytes.length > 60000 || !navigator.sendBeacon(server + stateAddress('closed', n, bytes.length), bytes))
      navigator.sendBeacon(server + stateAddress('closed', n), '');
  });
  ['input', 'change'].forEach(function (t) { document.addEventListener(t, edited, true); });
  if (window.MutationObserver)
    new MutationObserver(edited).observe(document.documentElement,
                                         {attributes: true, childList: true, characterData: true, subtree: true});
  watch(document);
  function changed() {
    changes.forEach(function (c) { window.formHostSetAttribute(c[0], c[1], c[2]); });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', changed);
  else changed();
  poll();
})();)JS";

// Where the host's elements go: after a leading document type, else first.
size_t InsertionPoint(const std::string& formData) {
  // White space may come before a document type. Elements put ahead of the type would make the
  // browser ignore it and lay the page out in quirks mode, so the type has to stay first. The
  // casts matter because std::isspace and std::tolower are undefined for negative char values.
  size_t start = 0;
  while (start < formData.size() && std::isspace(static_cast<unsigned char>(formData[start]))) ++start;
  static const std::string doctype = "<!doctype";
  // start never passes the size, so the subtraction cannot wrap, and a text that gets past this
  // check is long enough for the comparison below. Empty form data leaves here with 0.
  if (formData.size() - start < doctype.size()) return 0;
  for (size_t i = 0; i < doctype.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(formData[start + i])) != doctype[i]) return 0;
  // For a line feed followed by "<!DOCTYPE html><p>" start is 1, the ">" is at 15 and the host's
  // elements go in at 16, just before the paragraph. A type that is never closed counts as none.
  const size_t end = formData.find('>', start);
  return end == std::string::npos ? 0 : end + 1;
}

// The order is that of formHostSetAttribute's parameters: id, name, value. The same text serves as
// the inside of an array, which the page reads as c[0], c[1] and c[2], and as the arguments of a
// call, so a change of order must be made in the page's script too.
std::string ChangeArguments(const TAttributeChange& change) {
  return ScriptString(change.Element) + ", " + ScriptString(change.Name) + ", " + ScriptString(change.Value);
}

}  // namespace

std::string FormPage(const std::string& formData, const std::string& styleSheet, const std::string& serverUrl,
                     const std::vector<TAttributeChange>& changes) {
  // documentText removes whatever carries this attribute from its copy before the state is read,
  // so both elements below need it; without it the style sheet and script would come back as part
  // of the form.
  const std::string mark = HostElementMark;
  std::string list;
  // Each change becomes one inner array, such as ["a", "value", "1"], with commas between them; no
  // changes leave an empty list. The page applies them in this order, so of two changes to the
  // same attribute the later one stands.
  for (const TAttributeChange& change : changes) list += (list.empty() ? "[" : ", [") + ChangeArguments(change) + "]";
  // The function opened here is closed and called by the last line of kHostScript. That makes
  // server, closedText and changes locals which the script uses by these names, hidden from the
  // form's own scripts. The script appends words such as "script" or "state" directly to server,
  // which is why serverUrl has to end in a slash.
  const std::string host = "<style " + mark + ">\r\n" + styleSheet + "\r\n</style><script " + mark +
                           ">(function () {\n  var server = " + ScriptString(serverUrl) + ";\n  var closedText = " +
                           ScriptString(ClosedPageText) + ";\n  var changes = [" + list + "];" + kHostScript + "</script>";
  std::string page = formData;
  // Being ahead of the content, the script runs while the document is still loading. It watches
  // for edits from the start and begins polling, but holds the listed changes back until
  // DOMContentLoaded, when the elements they name exist.
  page.insert(InsertionPoint(formData), host);
  return page;
}

// Works byte by byte without decoding. The only escape used is a backslash, "u" and four hex
// digits, which JavaScript and JSON both accept, so one literal serves for either.
std::string ScriptString(const std::string& text) {
  std::string literal = "\"";
  for (unsigned char c : text) {
    if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%.4x", c);
      literal += escape;
    } else {
      // Bytes from 0x80 up pass unchanged, so which characters they stand for depends on the
      // encoding the page or answer is read in.
      literal += static_cast<char>(c);
    }
  }
  return literal + "\"";
}

// The page runs fetched scripts by an indirect eval, in global scope, where the locals of the
// host's script cannot be seen; the function is therefore reached through window. For element "a",
// name "checked" and value "false" the text is window.formHostSetAttribute("a", "checked",
// "false"), and the page removes the attribute and clears the box, since "0", "false" and an empty
// value mean off for checked and selected.
std::string AttributeChangeScript(const TAttributeChange& change) {
  return "window.formHostSetAttribute(" + ChangeArguments(change) + ")";
}

}  // namespace quaver
