#include "text/BindEvent.h"

#include "platform/Prompter.h"
#include "text/TextHelpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <optional>

namespace vistorn {

namespace {

// What one object offers: the event name it answers to and how to connect it.
struct Binding {
    QString eventName;
    std::function<void(QObject* context, const EventHandler&)> connect;
};

template <typename T, typename Signal>
Binding bind(T* object, const char* eventName, Signal signal) {
    return {QString::fromLatin1(eventName),
            [object, signal](QObject* context, const EventHandler& handler) {
                QObject::connect(object, signal, context, [object, handler] {
                    platform::Prompter::guard(nullptr, [&] { handler(object); });
                });
            }};
}

// A list whose items have check boxes answers a check box clicked in it as well.
Binding bindCheck(QListView* list) {
    return {QStringLiteral("OnClickCheck"), [list](QObject* context, const EventHandler& handler) {
                QObject::connect(list->model(), &QAbstractItemModel::dataChanged, context,
                                 [list, handler](const QModelIndex&, const QModelIndex&,
                                                 const QList<int>& roles) {
                                     if (roles.contains(Qt::CheckStateRole))
                                         platform::Prompter::guard(nullptr, [&] { handler(list); });
                                 });
            }};
}

// Checked in this order, so the first kind an object is of decides its events.
std::optional<Binding> bindingFor(QObject* object, const QString& eventName) {
    if (auto* action = qobject_cast<QAction*>(object))
        return bind(action, "OnClick", &QAction::triggered);
    if (qobject_cast<QLabel*>(object))
        return std::nullopt; // a label has no click signal
    if (auto* button = qobject_cast<QPushButton*>(object))
        return bind(button, "OnClick", &QAbstractButton::clicked);
    if (auto* tool = qobject_cast<QToolButton*>(object))
        return bind(tool, "OnClick", &QAbstractButton::clicked);
    if (auto* check = qobject_cast<QCheckBox*>(object))
        return bind(check, "OnClick", &QAbstractButton::clicked);
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return bind(edit, "OnChange", &QLineEdit::textChanged);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(object))
        return bind(memo, "OnChange", &QPlainTextEdit::textChanged);
    if (auto* combo = qobject_cast<QComboBox*>(object))
        return bind(combo, "OnChange", &QComboBox::currentTextChanged);
    if (auto* list = qobject_cast<QListView*>(object)) {
        if (eventName != QLatin1String("OnClickCheck"))
            return bind(list, "OnClick", &QAbstractItemView::clicked);
        if (!list->model())
            return std::nullopt; // no rows to tick: the event could never come
        return bindCheck(list);
    }
    if (auto* group = qobject_cast<QButtonGroup*>(object))
        return bind(group, "OnClick", &QButtonGroup::buttonClicked);
    if (auto* rich = qobject_cast<QTextEdit*>(object))
        return bind(rich, "OnChange", &QTextEdit::textChanged);
    if (auto* grid = qobject_cast<QTableView*>(object))
        return bind(grid, "OnClick", &QAbstractItemView::clicked);
    if (auto* slider = qobject_cast<QSlider*>(object))
        return bind(slider, "OnChange", &QSlider::valueChanged);
    return std::nullopt;
}

// The connection lives as long as a small child object, so a later binding of
// the same event replaces it by deleting that child.
QObject* freshContext(QObject* object, const QString& eventName) {
    const QString name = QStringLiteral("vistorn-bound-") + eventName;
    delete object->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
    auto* context = new QObject(object);
    context->setObjectName(name);
    return context;
}

// A name that binds nothing is a slip in the program's wiring, not in the user's
// data: a debug build stops on it at once, a release build keeps the session and
// warns. Called while a form is set up, never from an event handler.
void reportUnbound(const QObject* form, const QStringList& names, const QString& eventName) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    const QString message =
        QStringLiteral("BindEvent: under %1 \"%2\", nothing named %3 answers \"%4\"")
            .arg(QLatin1String(form->metaObject()->className()), form->objectName(),
                 quoted.join(QStringLiteral(", ")), eventName);
#ifndef NDEBUG
    qFatal("%s", qUtf8Printable(message));
#else
    qWarning("%s", qUtf8Printable(message));
#endif
}

} // namespace

QStringList BindEvent(QObject* form, const QString& names, const QString& eventName,
                      const EventHandler& handler) {
    QStringList list;
    SplitText(names, QStringLiteral("|"), list);
    QStringList unbound;
    for (const QString& name : list) {
        if (name.isEmpty())
            continue;
        QObject* object = form->findChild<QObject*>(name);
        const std::optional<Binding> binding =
            object ? bindingFor(object, eventName) : std::nullopt;
        if (binding && binding->eventName == eventName)
            binding->connect(freshContext(object, eventName), handler);
        else
            unbound << name;
    }
    if (!unbound.isEmpty())
        reportUnbound(form, unbound, eventName);
    return unbound;
}

} // namespace vistorn
