#pragma once
// The windows' side of a wait (Application::waitFor, processMessages): the program's windows are blocked as a whole
// while it waits, as under an application-modal busy state, and the wait cursor shows a wait that lasts.
class QObject;

namespace tv {

// Installed once, by the first view factory made under a GUI application object.
void installWaitView();

// For the views' entries of user input: whether input to this widget or window is refused now. It catches what
// reaches a widget without passing the window system (an accessibility tool's press calls the button's click()).
bool inputRefused(const QObject *target);

} // namespace tv
