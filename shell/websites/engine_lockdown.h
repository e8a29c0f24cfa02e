#pragma once

#include <string>
#include <string_view>

namespace tn {

// The browser engine's command-line switches for the shell's process, made from the ones given in
// its environment (QTWEBENGINE_CHROMIUM_FLAGS, switches separated by blanks).
//
// A page's requests are checked by the request guard, but the engine also opens connections that
// are no requests and that the guard never sees: WebRTC (STUN and TURN servers, peers' candidates a
// page makes up) and WebTransport over QUIC. So the engine is told to open none of them:
//   --disable-quic                           no QUIC at all (HTTP/3 falls back to HTTP/1.1 and 2),
//   --force-webrtc-ip-handling-policy=disable_non_proxied_udp
//                                            no WebRTC over UDP (STUN, TURN, peers), in every page
//                                            and frame of the process,
//   --disable-blink-features=WebTransport    no WebTransport constructor, in windows and workers.
// WebRTC over TCP (to a TURN server, or to a peer's candidate that a page makes up) is not covered by
// any switch: pages lose WebRTC itself to kPeerConnectionRemoval.
//
// Given switches are kept, except those that would open these channels again or open the remote
// debugger (--enable-quic, --origin-to-force-quic-on, another WebRTC policy, WebTransport in
// --enable-blink-features, --remote-debugging-*); a given --disable-blink-features list is merged
// with ours, since the engine keeps only the last of a repeated switch. Switches may start with
// "-" or "--", as the engine accepts both. The result is the same when given its own output.
std::string engineSwitches(std::string_view given);

// A script for every document of every page, run before the page's own scripts (in the page's own
// world, in every frame): it takes RTCPeerConnection (and its old prefixed name) away, the one way a
// page opens WebRTC connections. A page could still reach the constructor of a frame it makes
// before the engine runs this script there (an empty same-origin frame is reachable at once), so
// the script also takes it away from every new frame as soon as the page can reach it: after each
// call that inserts nodes or markup, and whenever a frame's window or document is asked for.
// Workers have no RTCPeerConnection. Pages that need WebRTC (video calls) do not work.
extern const char* const kPeerConnectionRemoval;

}  // namespace tn
