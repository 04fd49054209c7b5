#pragma once

// Whether the GUI is in a modal state, for actions that must wait until no dialog is up.

namespace orva::ORVAMessage {

// The active window, else the main form: true when there is neither, when it is modal or a
// modal window is up, or when it is disabled; true also while the main form is disabled.
bool IsModalActive();

}  // namespace orva::ORVAMessage
