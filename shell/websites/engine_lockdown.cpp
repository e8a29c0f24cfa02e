/*
 * Rewrites the engine's switches. The given string is split on blanks and each token parsed as a
 * switch. Switches that could reopen QUIC, UDP WebRTC or remote debugging are dropped,
 * WebTransport is removed from any blink feature list, and the shell's own switches are appended
 * last. The given --disable-blink-features lists are gathered and written once, ending with
 * WebTransport, so feeding the result back in gives the same string. Also defines
 * kPeerConnectionRemoval, the page script that takes the peer connection constructors away.
 */
#include "websites/engine_lockdown.h"

#include <vector>

namespace tn {
namespace {

// The one feature always disabled: it is appended last to every result and removed from any given
// enable list.
constexpr std::string_view kBlinkFeatureOff = "WebTransport";

// Splits on separator, or on space, tab, newline and carriage return when blanks is true. Empty
// parts are skipped, so "a  b" gives "a" and "b", and "" gives nothing.
std::vector<std::string_view> split(std::string_view text, char separator, bool blanks) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    // The bound is <= so that a last part ending at the text's end is still taken; at then passes
    // the end and the loop stops.
    while (at <= text.size()) {
        std::size_t end = at;
        while (end < text.size() &&
               !(blanks ? (text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r')
                        : text[end] == separator))
            ++end;
        if (end > at) parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The switch's name without its leading dashes, and its value (empty without "=").
struct Switch {
    std::string_view name;
    std::string_view value;
    bool is_switch = false;
};

Switch parse(std::string_view token) {
    Switch s;
    // A lone "-", or a token not starting with a dash, is no switch and is kept as written.
    if (token.size() < 2 || token[0] != '-') return s;
    // One or two dashes go: "--a=b" and "-a=b" both give name "a" and value "b".
    token.remove_prefix(token[1] == '-' ? 2 : 1);
    const auto eq = token.find('=');
    s.name = token.substr(0, eq);
    if (eq != std::string_view::npos) s.value = token.substr(eq + 1);
    // A token like "--=x" has no name, so it counts as no switch.
    s.is_switch = !s.name.empty();
    return s;
}

// The features of a comma-separated list, without WebTransport.
std::string withoutFeatureOff(std::string_view list) {
    std::string out;
    // Empty items are dropped by split, so "A,,WebTransport,B" becomes "A,B".
    for (auto f : split(list, ',', false)) {
        if (f == kBlinkFeatureOff) continue;
        if (!out.empty()) out += ',';
        out += f;
    }
    return out;
}

}  // namespace

std::string engineSwitches(std::string_view given) {
    std::string kept;
    std::string blink_off;
    // Each kept token is followed by one space, so the shell's switches can be appended directly.
    const auto keep = [&kept](std::string_view token) {
        kept.append(token);
        kept += ' ';
    };
    for (const std::string_view token : split(given, ' ', true)) {
        const Switch s = parse(token);
        if (!s.is_switch) {
            keep(token);
        } else if (s.name.substr(0, 17) == "remote-debugging-" || s.name == "enable-quic" ||
                   s.name == "origin-to-force-quic-on" || s.name == "force-webrtc-ip-handling-policy" ||
                   s.name == "disable-quic") {
            // Dropped; ours follow.
        } else if (s.name == "disable-blink-features") {
            // Each given disable list adds its features plus a comma; WebTransport is written
            // once, after all of them.
            const std::string list = withoutFeatureOff(s.value);
            if (!list.empty()) blink_off += list + ",";
        } else if (s.name == "enable-blink-features") {
            const std::string list = withoutFeatureOff(s.value);
            // Rewritten with two dashes; a list holding only WebTransport drops the switch
            // entirely.
            if (!list.empty()) keep("--enable-blink-features=" + list);
        } else {
            keep(token);
        }
    }
    // Example: "--disable-blink-features=A -enable-quic --x" gives "--x --disable-quic
    // --force-webrtc-ip-handling-policy=disable_non_proxied_udp
    // --disable-blink-features=A,WebTransport". Given that again, our own switches are dropped and
    // rebuilt, and "A,WebTransport" reduces to "A", so the output repeats.
    return kept + "--disable-quic --force-webrtc-ip-handling-policy=disable_non_proxied_udp " +
           "--disable-blink-features=" + blink_off + std::string(kBlinkFeatureOff);
}

// Kept in one piece so that it can be read (and tried in a browser's console) as it runs.
const char* const kPeerConnectionRemoval = R"JS((() => {
  'use strict';
  // The realms (one per document's window) whose DOM methods are already wrapped, by their Node.prototype.
  const patched = new WeakSet();
  const gone = ['RTCPeerConnection', 'webkitRTCPeerConnection'];
  function cleanse(win) {
    let length, realm;
    try {
      length = Object.getOwnPropertyDescriptor(win, 'length').get;
      realm = win.Node.prototype;
    } catch (e) {
      return;  // another origin's window: the page cannot reach into it either, and it has its own run
    }
    for (const name of gone) {
      try { delete win[name]; } catch (e) {}
    }
    // Every frame of this window, by the engine's own list (the page cannot hide one from it).
    const sweep = () => {
      const n = length.call(win);
      for (let i = 0; i < n; i++) cleanse(win[i]);
    };
    if (!patched.has(realm)) {
      patched.add(realm);
      // Calls that insert nodes or markup (and so may make a frame) sweep once they are done; asking
      // for a frame's window or document cleanses it first.
      const wrap = (type, name, how) => {
        const proto = win[type] && win[type].prototype;
        const d = proto && Object.getOwnPropertyDescriptor(proto, name);
        if (!d) return;
        const key = typeof d.value === 'function' ? 'value' : how === 'get' ? 'get' : 'set';
        const f = d[key];
        if (!f) return;
        d[key] = {
          value(...args) { try { return f.apply(this, args); } finally { sweep(); } },
          set(v) { try { f.call(this, v); } finally { sweep(); } },
          get() {
            const r = f.call(this);
            if (r) cleanse(name === 'contentWindow' ? r : r.defaultView);
            return r;
          },
        }[key];
        Object.defineProperty(proto, name, d);
      };
      const inserting = {
        Node: ['appendChild', 'insertBefore', 'replaceChild'],
        Element: ['append', 'prepend', 'before', 'after', 'replaceWith', 'replaceChildren',
                  'insertAdjacentElement', 'insertAdjacentHTML', 'innerHTML', 'outerHTML'],
        CharacterData: ['before', 'after', 'replaceWith'],
        DocumentType: ['before', 'after', 'replaceWith'],
        Document: ['append', 'prepend', 'replaceChildren', 'write', 'writeln', 'execCommand', 'body'],
        DocumentFragment: ['append', 'prepend', 'replaceChildren'],
        ShadowRoot: ['innerHTML'],
        Range: ['insertNode', 'surroundContents'],
      };
      for (const [type, names] of Object.entries(inserting)) {
        for (const name of names) wrap(type, name, 'set');
      }
      for (const type of ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement', 'HTMLEmbedElement']) {
        for (const name of ['contentWindow', 'contentDocument', 'getSVGDocument']) wrap(type, name, 'get');
      }
      // Frames the parser makes are swept before the document's next script runs.
      try {
        new win.MutationObserver(sweep).observe(win.document, {childList: true, subtree: true});
      } catch (e) {}
    }
    sweep();
  }
  cleanse(self);
})();)JS";

}  // namespace tn
