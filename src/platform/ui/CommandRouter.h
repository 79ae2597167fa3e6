#pragma once

// Command ids as the editor's menus, tool bars and dialog bars know them. A
// command is routed to the active view, then its document, then the frame,
// then the application; the first link with a handler runs it. The same chain
// answers whether a command is enabled or checked. A command without a handler
// anywhere is disabled.

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QMenu;
class QWidget;
class QTimer;

namespace platform {

// What an update handler may say about a command.
class CmdUi
{
public:
    explicit CmdUi(int id) : id(id) {}
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int state = 1) // 0 clear, 1 checked, 2 indeterminate
    {
        check = state;
        checkSet = true;
    }
    void SetRadio(bool on = true)
    {
        check = on ? 1 : 0;
        radio = true;
        checkSet = true;
    }
    void SetText(const std::string& value) { text = value; }

    int id;
    bool enabled = true;
    int check = 0;
    bool radio = false;
    bool checkSet = false; // SetCheck or SetRadio was called
    std::optional<std::string> text;
    bool handled = false; // an update handler ran
};

// One link of the route: a window's or document's command map.
// A later registration for the same id takes precedence over an earlier one
// (as a derived class's map does over its base's).
class CommandTarget
{
public:
    void OnCommand(int id, std::function<void()> handler);
    void OnCommandRange(int first, int last, std::function<void(int id)> handler);
    void OnUpdate(int id, std::function<void(CmdUi&)> handler);
    void OnUpdateRange(int first, int last, std::function<void(CmdUi&)> handler);

    bool HasCommand(int id) const;
    bool HasUpdate(int id) const;
    // Runs the handler; false when this link has none.
    bool RunCommand(int id);
    // Runs the update handler; false when this link has none.
    bool RunUpdate(CmdUi& ui);

private:
    struct Range
    {
        int first, last;
        std::function<void(int)> command;
        std::function<void(CmdUi&)> update;
    };
    std::vector<Range> commands;
    std::vector<Range> updates;
};

class CommandRouter : public QObject
{
public:
    explicit CommandRouter(QObject* parent = nullptr);
    ~CommandRouter() override;

    // The links in routing order, asked afresh for every command (the active
    // view and document change). Null entries are skipped.
    void SetRoute(std::function<std::vector<CommandTarget*>()> route);

    // Runs the command through the route after its update handler: a disabled
    // command, or one nobody handles, is dropped. True when a handler ran.
    bool Execute(int id);
    // The state the route gives the command (disabled when nobody handles it).
    // An update handler anywhere on the route decides; without one, a command
    // handler anywhere enables it.
    CmdUi Query(int id);
    // True when some link of the route has a command or update handler for the id.
    bool HasHandler(int id) const;

    // The action of an id, made on first use; triggering it executes the id.
    // "Prompt\nTip" texts become status tip and tool tip.
    QAction* Action(int id);
    QAction* Action(int id, const std::string& text, const std::string& prompt = {});
    // Controls of dialog bars and status panes kept up to date by UpdateUi
    // (enabled state; check state for buttons; text for labels and panes).
    void RegisterControl(int id, QWidget* control);
    QWidget* Control(int id) const;

    // Runs every update handler for the registered actions and controls now.
    // Actions and push buttons (QPushButton, QToolButton) without a handler are
    // disabled; a status pane without a handler is left alone, a disabled one
    // shows no text.
    void UpdateUi();
    // While the gate says no, UpdateUi does nothing: the update handlers read
    // the document, which a long operation may own for the moment.
    void SetUpdateGate(std::function<bool()> allowed);
    // Runs UpdateUi whenever the menu is about to show.
    void WatchMenu(QMenu* menu);
    // Arms a zero-delay single shot that runs UpdateUi once (idle update).
    void ScheduleUpdate();

private:
    void Apply(int id, const CmdUi& ui);
    std::function<std::vector<CommandTarget*>()> route;
    std::map<int, QAction*> actions;
    std::map<int, QWidget*> controls;
    QTimer* idle = nullptr;
    std::function<bool()> updateGate;
};

// A dialog-bar button: a click executes the id through the router.
void RouteClicks(CommandRouter& router, QAbstractButton* button, int id);

} // namespace platform
