/*
 * Copies each hook from the host's set into this library's platform layer; a null pointer installs
 * empty hooks, which restore the defaults.
 */
#include "platform/inproc_server.h"

namespace zirok::platform::inproc {

void installUiHooks(const ZirokUiHooks* hooks) {
    setMessageBoxHook(hooks ? hooks->messageBox : MessageBoxHook());
    setChoosePortHook(hooks ? hooks->choosePort : ChoosePortHook());
}

}  // namespace zirok::platform::inproc
