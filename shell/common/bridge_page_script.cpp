#include "quillora/shell/bridge_page_script.hpp"

#include <string_view>

#include "quillora/shell/json_text.hpp"

namespace quillora::shell {
namespace {

// Runs before any script of the page, so the page cannot hand it a fetch or
// JSON of its own; the property can be neither replaced nor deleted. The
// constants before it are written in by bridge_page_script.
// Runs before any script of the page, so the page cannot hand it a fetch, a
// channel or JSON of its own; the property can be neither replaced nor
// deleted. The constants before it are written in by bridge_page_script, and
// `carry` by the carrier's piece.
constexpr std::string_view page_side_start = R"JS(
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const reject = (text) => Promise.reject(text);
  const read = (text) => { try { return parse(text); } catch (_) { return text; } };
  const worded = (rejection, name, error) => rejection[0] + name + rejection[1] + String(error);
)JS";

constexpr std::string_view scheme_request_carrier = R"JS(
  const send = window.fetch.bind(window);
  const encode = encodeURIComponent;
  const carry = (name, body) => send(address + encode(name), {
    method: 'POST', body, headers: { 'Content-Type': bodyType }, cache: 'no-store',
  }).then(
    (response) => response.text().then((text) => response.ok ? read(text) : reject(read(text))),
    (error) => reject(worded(undelivered, name, error)));
)JS";

// The answer comes back as a message to this document alone; the ids only
// pair answers with calls, the shell trusts none of the page's words.
constexpr std::string_view page_message_carrier = R"JS(
  const channel = window.chrome && window.chrome.webview;
  const post = channel && typeof channel.postMessage === 'function' ? channel.postMessage.bind(channel) : null;
  const waiting = new Map();
  let last = 0;
  if (post) channel.addEventListener('message', (event) => {
    const data = event.data;
    if (!data || typeof data !== 'object' || !waiting.has(data.answer)) return;
    const settle = waiting.get(data.answer);
    waiting.delete(data.answer);
    settle(data.ok === true, data.value);
  });
  const carry = (name, body) => {
    if (!post) return reject(worded(undelivered, name, noChannel));
    return new Promise((resolve, fail) => {
      const id = ++last;
      waiting.set(id, (ok, value) => ok ? resolve(value) : fail(value));
      try { post({ call: id, command: name, arguments: body }); } catch (error) {
        waiting.delete(id);
        fail(worded(undelivered, name, error));
      }
    });
  };
)JS";

constexpr std::string_view page_side_end = R"JS(
  const invoke = (command, args) => {
    const name = String(command);
    let body;
    try { body = stringify(args === undefined ? {} : args); } catch (error) {
      return reject(worded(unsendable, name, error));
    }
    return carry(name, body);
  };
  Object.defineProperty(window, '__QUILLORA_IPC__', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
})();)JS";

// Appended piece by piece: GCC 12's optimiser takes "[" + a temporary for an overlapping copy.
std::string js_pair(const PageRejection& rejection) {
    std::string pair = "[";
    pair += json_string(rejection.before_command);
    pair += ", ";
    pair += json_string(rejection.after_command);
    pair += "]";
    return pair;
}

}  // namespace

std::string bridge_page_script(const BridgePageTexts& texts, BridgeCarrier carrier) {
    std::string address = bridge_scheme;
    address += "://";
    address += bridge_host;
    address += "/";
    std::string script = "(() => {\n  const address = ";
    script += json_string(address);
    script += ";\n  const bodyType = ";
    script += json_string(bridge_body_type);
    script += ";\n  const unsendable = ";
    script += js_pair(texts.unsendable_arguments);
    script += ";\n  const undelivered = ";
    script += js_pair(texts.not_delivered);
    script += ";\n  const noChannel = ";
    script += json_string(texts.no_channel);
    script += ";";
    script += page_side_start;
    script += carrier == BridgeCarrier::PageMessage ? page_message_carrier : scheme_request_carrier;
    script += page_side_end;
    return script;
}

}  // namespace quillora::shell
