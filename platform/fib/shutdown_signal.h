// SIGINT and SIGTERM under the Firebird client library: once it attaches,
// the client library takes both signals from the process and, left alone,
// shuts its attachments down instead of ending the process. A host that
// wants to end on them has the client library tell it instead, through the
// library's shutdown callback, and ends the run its own way.
#pragma once

namespace quaver {

// Loads the default client library and registers a shutdown callback that,
// for a signal, calls onSignal (on a thread of the client library, not in a
// signal handler) and refuses the shutdown, so that the attachments stay
// usable: the running statement finishes and its transaction can still be
// rolled back. False when the client library cannot be loaded or lacks the
// callback.
bool TellShutdownSignals(void (*onSignal)());

}  // namespace quaver
