#pragma once

#include <QString>
#include <functional>

class QObject;

namespace vistorn {

using EventHandler = std::function<void(QObject* sender)>;

// Attaches `handler` to an event of every object named in `names` (separated by
// "|") found under `form`, replacing what an earlier call attached there. The
// event is matched exactly: "OnClick" for actions, buttons, tool buttons, check
// boxes, list and table views and button groups, and also "OnClickCheck" for a check
// box clicked in a list view; "OnChange" for line edits, plain
// and rich text edits, combo boxes and sliders. Unknown names, other kinds, and
// events of another spelling attach nothing.
void BindEvent(QObject* form, const QString& names, const QString& eventName,
               const EventHandler& handler);

} // namespace vistorn
