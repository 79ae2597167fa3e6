/*
 * Keeps handler tables that map command ids to functions, and a router that walks a changing chain
 * of such tables to run commands and work out their state. A command from an action or a routed
 * button enters at Execute, which asks Query for the state, runs the first command handler found
 * and schedules an update. UpdateUi makes the opposite trip: it queries each registered id and
 * Apply writes the answer into that id's action and control. The route has to be set first, since
 * without one there are no links and every query answers disabled.
 */
#include "platform/ui/CommandRouter.h"

#include "platform/ui/Controls.h"
#include "platform/ui/PaneProperties.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <set>

namespace platform {

// --- CommandTarget ---

void CommandTarget::OnCommand(int id, std::function<void()> handler)
{
    // A single id is stored as a range of one, and the wrapper drops the id argument, so lookup
    // and RunCommand need only one form of handler.
    commands.push_back({id, id, [fn = std::move(handler)](int) { fn(); }, {}});
}

void CommandTarget::OnCommandRange(int first, int last, std::function<void(int id)> handler)
{
    // The bounds may come in either order: 20 and 10 cover 10 to 20, both ends included. FindRange
    // relies on first being the smaller.
    commands.push_back({std::min(first, last), std::max(first, last), std::move(handler), {}});
}

void CommandTarget::OnUpdate(int id, std::function<void(CmdUi&)> handler)
{
    updates.push_back({id, id, {}, std::move(handler)});
}

void CommandTarget::OnUpdateRange(int first, int last, std::function<void(CmdUi&)> handler)
{
    updates.push_back({std::min(first, last), std::max(first, last), {}, std::move(handler)});
}

namespace {

// Returns a reverse iterator, so callers compare with rend() for "not found". If 100 to 199 is
// registered first and 150 alone later, 150 finds the single entry while 151 still finds the
// range.
template <class Ranges> auto FindRange(Ranges& ranges, int id)
{
    // Newest first: a later registration overrides an earlier one.
    return std::find_if(ranges.rbegin(), ranges.rend(),
                        [id](const auto& range) { return id >= range.first && id <= range.last; });
}

} // namespace

bool CommandTarget::HasCommand(int id) const
{
    return FindRange(commands, id) != commands.rend();
}

bool CommandTarget::HasUpdate(int id) const
{
    return FindRange(updates, id) != updates.rend();
}

bool CommandTarget::RunCommand(int id)
{
    auto it = FindRange(commands, id);
    if (it == commands.rend())
        return false;
    // A copy: the handler may register or replace handlers of this link.
    auto handler = it->command;
    handler(id);
    return true;
}

// Marks the state as handled before the handler runs, so a handler that sets nothing still counts
// and leaves the command enabled, the default of CmdUi. The handler is copied first for the same
// reason as in RunCommand.
bool CommandTarget::RunUpdate(CmdUi& ui)
{
    auto it = FindRange(updates, ui.id);
    if (it == updates.rend())
        return false;
    auto handler = it->update;
    ui.handled = true;
    handler(ui);
    return true;
}

// --- CommandRouter ---

namespace {

// Calls the route function once and returns its links as a private list without nulls, so callers
// can use every entry directly. An unset route gives an empty list.
std::vector<CommandTarget*> Links(const std::function<std::vector<CommandTarget*>()>& route)
{
    std::vector<CommandTarget*> links = route ? route() : std::vector<CommandTarget*>{};
    links.erase(std::remove(links.begin(), links.end(), nullptr), links.end());
    return links;
}

// Push buttons and tool buttons are disabled without a handler; check boxes,
// radio buttons, edits and labels are not.
bool DisableWithoutHandler(QWidget* control)
{
    return qobject_cast<QPushButton*>(control) || qobject_cast<QToolButton*>(control);
}

} // namespace

CommandRouter::CommandRouter(QObject* parent) : QObject(parent) {}

CommandRouter::~CommandRouter() = default;

void CommandRouter::SetRoute(std::function<std::vector<CommandTarget*>()> newRoute)
{
    route = std::move(newRoute);
}

// Only looks handlers up and runs none, so unlike Query it says nothing about whether the command
// is enabled now.
bool CommandRouter::HasHandler(int id) const
{
    for (CommandTarget* link : Links(route)) {
        if (link->HasCommand(id) || link->HasUpdate(id))
            return true;
    }
    return false;
}

// The first update handler in route order ends the search, even if a link before it has a plain
// command handler for the id. Only when no link has an update handler does the presence of a
// command handler decide, and handled then stays false.
CmdUi CommandRouter::Query(int id)
{
    CmdUi ui(id);
    const std::vector<CommandTarget*> links = Links(route);
    for (CommandTarget* link : links) {
        if (link->RunUpdate(ui))
            return ui;
    }
    ui.enabled =
        std::any_of(links.begin(), links.end(), [id](CommandTarget* link) { return link->HasCommand(id); });
    return ui;
}

bool CommandRouter::Execute(int id)
{
    // Shortcuts and stale buttons can fire for a command that is disabled right now: ask first.
    if (!Query(id).enabled)
        return false;
    // The link that runs the command need not be the one whose update handler answered the query.
    // An id with only an update handler can pass the check above and still end here with false.
    for (CommandTarget* link : Links(route)) {
        if (link->RunCommand(id)) {
            // A command can change the state of other commands too, so a full update is queued
            // instead of refreshing this id alone.
            ScheduleUpdate();
            return true;
        }
    }
    return false;
}

// There is one action per id, owned by the router, so everything that shows the action shares its
// enabled, checked and text state. The id is also its object name, in decimal.
QAction* CommandRouter::Action(int id)
{
    auto it = actions.find(id);
    if (it != actions.end())
        return it->second;
    auto* action = new QAction(this);
    action->setObjectName(QString::number(id));
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    actions.emplace(id, action);
    return action;
}

QAction* CommandRouter::Action(int id, const std::string& text, const std::string& prompt)
{
    QAction* action = Action(id);
    action->setText(ToQString(text));
    // With "Open a file\nOpen" the status tip becomes "Open a file" and the tool tip "Open".
    // Without a newline the whole prompt is the status tip and the tool tip is not set; an empty
    // prompt leaves both as they were.
    if (!prompt.empty()) {
        const QString both = ToQString(prompt);
        const qsizetype newline = both.indexOf('\n');
        action->setStatusTip(newline < 0 ? both : both.left(newline));
        if (newline >= 0)
            action->setToolTip(both.mid(newline + 1));
    }
    return action;
}

// Null removes the entry, and a second control for the same id replaces the first. The router does
// not own the control and does not listen to its clicks; RouteClicks does that.
void CommandRouter::RegisterControl(int id, QWidget* control)
{
    if (!control) {
        controls.erase(id);
        return;
    }
    controls[id] = control;
    // The pointer is only compared, as the widget is already being destroyed. The comparison keeps
    // the death of a replaced control from removing its successor.
    connect(control, &QObject::destroyed, this, [this, id, control] {
        auto it = controls.find(id);
        if (it != controls.end() && it->second == control)
            controls.erase(it);
    });
}

QWidget* CommandRouter::Control(int id) const
{
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

// The gate holds back UpdateUi only; Query and Execute still run update handlers while it is
// closed.
void CommandRouter::SetUpdateGate(std::function<bool()> allowed)
{
    updateGate = std::move(allowed);
}

void CommandRouter::UpdateUi()
{
    if (updateGate && !updateGate())
        return;
    // The set merges both maps, so an id with an action and a control is queried once and both get
    // the same answer.
    std::set<int> ids;
    for (const auto& [id, action] : actions)
        ids.insert(id);
    for (const auto& [id, control] : controls)
        ids.insert(id);
    // Handlers may create actions or controls: walk a copy of the ids.
    for (int id : ids)
        Apply(id, Query(id));
}

// Calls made while the timer is pending are merged: three commands run before control returns to
// the event loop lead to one UpdateUi. The timer is made on first use and belongs to the router.
void CommandRouter::ScheduleUpdate()
{
    if (!idle) {
        idle = new QTimer(this);
        idle->setSingleShot(true);
        idle->setInterval(0);
        connect(idle, &QTimer::timeout, this, [this] { UpdateUi(); });
    }
    if (!idle->isActive())
        idle->start();
}

void CommandRouter::WatchMenu(QMenu* menu)
{
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateUi(); });
}

void CommandRouter::Apply(int id, const CmdUi& ui)
{
    if (auto it = actions.find(id); it != actions.end()) {
        QAction* action = it->second;
        action->setEnabled(ui.enabled);
        // The check state is touched only if the handler set one. setChecked does not emit
        // triggered, so the update cannot execute the command again.
        if (ui.checkSet) {
            action->setCheckable(true);
            action->setChecked(ui.check != 0);
        }
        if (ui.text)
            action->setText(ToQString(*ui.text));
    }

    auto it = controls.find(id);
    if (it == controls.end())
        return;
    QWidget* control = it->second;
    // False only when the route has neither an update nor a command handler: a command handler
    // alone leaves handled false but sets enabled.
    const bool handled = ui.handled || ui.enabled;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (label->property(pane::kIsPane).toBool()) {
            // A disabled pane shows no text; its text comes back when it is enabled again.
            if (!handled)
                return;
            // While the pane is blank its real text lives in a property, so it must be read before
            // the properties are rewritten below. "Ln 3" disabled twice stays stored as "Ln 3",
            // and enabling puts it back; reading the label on the second pass would have stored an
            // empty text.
            const bool blank = label->property(pane::kBlank).toBool();
            QString text = blank ? label->property(pane::kHiddenText).toString() : label->text();
            if (ui.text)
                text = ToQString(*ui.text);
            label->setProperty(pane::kBlank, !ui.enabled);
            label->setProperty(pane::kHiddenText, ui.enabled ? QString() : text);
            label->setText(ui.enabled ? text : QString());
            return;
        }
        if (ui.text)
            label->setText(ToQString(*ui.text));
        if (handled)
            label->setEnabled(ui.enabled);
        return;
    }
    if (!handled && !DisableWithoutHandler(control))
        return;
    control->setEnabled(ui.enabled);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (ui.checkSet && button->isCheckable()) {
            auto* box = qobject_cast<QCheckBox*>(button);
            // Only a check box can show the indeterminate state 2; on any other checkable button
            // it counts as checked.
            if (box && ui.check == 2) {
                box->setTristate(true);
                box->setCheckState(Qt::PartiallyChecked);
            } else {
                button->setChecked(ui.check != 0);
            }
        }
        if (ui.text)
            button->setText(ToQString(*ui.text));
    }
}

// The router is the context object of the connection, so the connection ends with it and the
// captured reference is not used afterwards.
void RouteClicks(CommandRouter& router, QAbstractButton* button, int id)
{
    if (button)
        QObject::connect(button, &QAbstractButton::clicked, &router, [&router, id] { router.Execute(id); });
}

} // namespace platform
