#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace vistorn {

using EventHandler = std::function<void(QObject* sender)>;

// Attaches `handler` to an event of every object named in `names` (separated by
// "|") found under `form`, replacing what an earlier call attached there. The
// event is matched exactly: "OnClick" for actions, buttons, tool buttons, check
// boxes, list and table views and button groups, and also "OnClickCheck" for a check
// box clicked in a list view that has a model; "OnChange" for line edits, plain
// and rich text edits, combo boxes and sliders. Empty items in `names` are skipped.
//
// Every name must bind: a name with no object under `form`, an object of another
// kind, or an event of another spelling is a wiring fault. The names that do bind
// are bound first; then the faults stop a debug build (qFatal) and are a warning
// naming the form, the names and the event in a release build. Returns the names
// that bound nothing, so a release caller can tell; a caller with a list of
// candidates only some forms carry passes the ones its form has.
QStringList BindEvent(QObject* form, const QString& names, const QString& eventName,
                      const EventHandler& handler);

} // namespace vistorn
