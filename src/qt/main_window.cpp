/*
 * Builds the editor's main window and stands between the user and the shared editor state. Input
 * leaves it through action triggers, widget signals and the preview's callbacks, which call
 * functions such as run_command on e_; results come back through the setters here, once the
 * constructor has installed the window as current desktop and dialog provider. Actions, menus and
 * toolbar are built in that order from tables keyed by command id. Status, progress, warnings and
 * questions may come from a worker thread, so those methods first move themselves to the window's
 * thread. Dialog methods block until their box closes and return the outcome.
 */
#include "qt/main_window.h"

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/file_operations.h"
#include "app/paint_tools.h"
#include "app/preview.h"
#include "app/window_commands.h"
#include "qt/adjust_widget.h"
#include "qt/archive_browser_widget.h"
#include "qt/clipboard.h"
#include "qt/colormap_widget.h"
#include "qt/frame_strip_widget.h"
#include "qt/group_name_widget.h"
#include "qt/help_window.h"
#include "qt/image_info_widget.h"
#include "qt/palette_editor_widget.h"
#include "qt/palette_panel_widget.h"
#include "qt/preview_widget.h"
#include "qt/property_editor_widget.h"
#include "qt/resize_widget.h"
#include "qt/scanner_widgets.h"
#include "qt/texture_browser_widget.h"
#include "qt/toolbar_icons.h"
#include "ui/colormap_dialog.h"
#include "ui/main_layout.h"
#include "ui/palette_editor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QUrl>

namespace zarn {
namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

// Local files among dropped URLs, in drop order; anything else is not ours.
std::vector<std::string> local_files(const QMimeData *data)
{
    // Null data or data without URLs gives an empty list, which the drag and drop handlers take as
    // nothing to accept.
    std::vector<std::string> names;
    if (!data || !data->hasUrls())
        return names;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            names.push_back(url.toLocalFile().toStdString());
    return names;
}

QStringList name_filters(const std::vector<file_filter> &filters)
{
    QStringList list;
    for (const file_filter &f : filters)
        list << qt_name_filter(f);
    return list;
}

// Keys the window's commands own, even when the slider or the group
// selector has the focus.
bool is_navigation_key(int key)
{
    // Modifiers are the caller's concern: eventFilter checks that none is held before it asks.
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

} // namespace

// Builds one Qt filter string. Description "Images (*.bmp;*.pcx)" with patterns "*.bmp;*.pcx"
// gives "Images (*.bmp *.pcx)".
QString qt_name_filter(const file_filter &f)
{
    QString description = qs(f.description).trimmed();
    // The table's descriptions already name their patterns, "Quake Sprite
    // (*.spr)"; Qt reads the patterns from the last parentheses, so they are
    // given once, Qt's way (blank-separated).
    int open = description.lastIndexOf('(');
    // Cuts only a group that ends the text and has something before it, so a description that is
    // nothing but parentheses stays whole.
    if (open > 0 && description.endsWith(')'))
        description = description.left(open).trimmed();
    QString patterns = qs(f.patterns);
    // A separator written as "; " leaves two blanks here; simplified() below reduces them to one.
    patterns.replace(';', ' ');
    return description + " (" + patterns.simplified() + ")";
}

// The editor is held by reference and must outlive the window; main declares it first, so it is
// destroyed last.
main_window::main_window(editor &e) : e_(e)
{
    setObjectName("main_window");
    setWindowTitle("Zarn");
    setWindowIcon(application_icon());
    setAcceptDrops(true);

    client_ = new QWidget(this);
    client_->setObjectName("client");
    setCentralWidget(client_);
    // The client area has no layout manager. Its resize events, caught in eventFilter, are what
    // make lay_out run.
    client_->installEventFilter(this);

    toolbar_ = new QToolBar(client_);
    toolbar_->setObjectName("toolbar");
    toolbar_->setIconSize(QSize(22, 22));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);

    preview_ = new preview_widget(client_);
    preview_->setObjectName("preview");
    // Arrow keys belong to the frame commands, not to scrolling by a pixel.
    preview_->setFocusPolicy(Qt::NoFocus);
    preview_->origin_clicked = [this](int x, int y) {
        if (e_.origin_mode)
            set_frame_origin(e_, x, y);
    };
    preview_->tool_pressed = [this](const pointer_event &p) { tool_press(e_, p); };
    preview_->tool_moved = [this](const pointer_event &p) { tool_move(e_, p); };
    preview_->tool_released = [this](const pointer_event &p) { tool_release(e_, p); };
    preview_->pointer_moved = [this](std::optional<image_point> pixel) {
        preview_pointer_moved(e_, pixel);
    };
    // Only the sign of the steps counts: one request runs one zoom command, however many steps it
    // carries.
    preview_->zoom_requested = [this](int steps) {
        run_command(e_, steps > 0 ? cmd::view_zoom_in : cmd::view_zoom_out);
    };
    // Pressing Space to drag also fires the play/stop shortcut, so the start of a drag takes that
    // back. Stopped on frame 3, Space starts playback and the timer may reach frame 5; the command
    // is run again to stop it and the slider returns to frame 3. If the playing state still
    // matches the one noted at the key press, there is nothing to undo.
    preview_->space_drag_started = [this] {
        if (e_.playing == space_was_playing_)
            return;
        run_command(e_, cmd::frame_play_stop);
        // Only a stopped animation gets its frame back. One that was playing before the key press
        // just goes on from where it is.
        if (!e_.playing && e_.cur_frame != space_frame_) {
            slider_moved(e_, space_frame_);
            refresh_frame_slider(e_);
        }
    };
    // Space reaches the window as a shortcut, never as a key press: its
    // state is read on the way, for every widget of the window.
    qApp->installEventFilter(this);

    slider_ = new QSlider(Qt::Horizontal, client_);
    slider_->setObjectName("frame_slider");
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setRange(0, 0);
    slider_->installEventFilter(this);
    // valueChanged also fires when code moves the slider, which is why set_frame_slider blocks
    // signals while it updates the range and position.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { slider_moved(e_, value); });

    groups_ = new QComboBox(client_);
    groups_->setObjectName("group_selector");
    groups_->installEventFilter(this);
    connect(groups_, &QComboBox::currentIndexChanged, this, [this](int index) { group_selected(e_, index); });

    statusbar_ = new QStatusBar(client_);
    statusbar_->setObjectName("status_bar");
    statusbar_->setSizeGripEnabled(false);
    status_text_ = new QLabel("Ready.", statusbar_);
    status_text_->setObjectName("status_text");
    statusbar_->addWidget(status_text_, 1);
    // Placed by hand inside the status bar, where the layout puts it.
    progress_ = new QProgressBar(statusbar_);
    progress_->setObjectName("progress");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    // lay_out reads this size back and passes it to the layout, so the bar's dimensions are
    // decided here and its position there.
    progress_->resize(200, 10);

    // Created without a parent; setWidget below hands ownership to the dock.
    browser_ = new texture_browser_widget(e_);
    browser_dock_ = new QDockWidget("Browser", this);
    browser_dock_->setObjectName("browser_panel");
    // View ▸ Browser alone shows and hides it: the setting is kept.
    browser_dock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    browser_dock_->setWidget(browser_);
    addDockWidget(Qt::RightDockWidgetArea, browser_dock_);
    // Stays hidden until update_panels reports the browser as shown.
    browser_dock_->hide();

    playback_.setObjectName("playback_timer");
    connect(&playback_, &QTimer::timeout, this, [this] { timer_tick(e_); });

    // Actions come first because the menus and the toolbar look them up in actions_ by id.
    build_actions();
    build_menus();
    build_toolbar();
    frames_ = add_frames_dock(e_, *this);
    palette_ = add_palette_dock(e_, *this, browser_dock_);
    // Found by object name, so the dock made by add_palette_dock must keep the name
    // "palette_panel"; update_panels uses the pointer without a check.
    palette_dock_ = findChild<QDockWidget *>("palette_panel");

    // Installed only now that the widgets exist, because calls arriving through the desktop
    // interface use them directly.
    install_desktop(this);
    install_dialogs(this);
    // The move below centres the window on the free screen area. With 1920x1080 at the origin the
    // centre is (959, 539); less the window's own centre (379, 279), that puts the top left corner
    // at (580, 260).
    resize(760, 560);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Called by main after start_up and before the window is shown. With no panel switched on in the
// settings, the size and place from the constructor stay.
void main_window::make_room_for_panels()
{
    if (!e_.config.frames_panel && !e_.config.browser_panel && !e_.config.palette_panel)
        return;
    // The docks take their room from the preview: the window grows by about
    // as much, within the screen.
    QSize size(1040, 760);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // Held to nine tenths of the free area, but never under the constructor's size, which wins
        // on a small screen. An area of 1000x800 gives 900x720; one of 800x600 would give 720x540
        // and is raised to 760x560.
        size = size.boundedTo(room.size() * 9 / 10).expandedTo(QSize(760, 560));
        resize(size);
        move(room.center() - rect().center());
    } else {
        resize(size);
    }
}

main_window::~main_window()
{
    // Unregisters only if this window is still the installed one, so that another provider put in
    // its place is left alone.
    if (&current_dialogs() == this)
        install_dialogs(nullptr);
    if (&current_desktop() == this)
        install_desktop(nullptr);
}

// Compares with the thread the window object lives in. Methods that a worker may call test this
// before touching a widget.
bool main_window::on_window_thread() const { return QThread::currentThread() == thread(); }

// Makes one action per command and files it under its id. Entries with id 0 are menu separators
// and get no action.
void main_window::build_actions()
{
    for (const command &c : command_table()) {
        if (c.id == 0)
            continue;
        auto *a = new QAction(qs(c.text), this);
        a->setObjectName(QString("command_%1").arg(c.id));
        // A second key counts only beside a first one; an entry without a first key gets no
        // shortcut.
        if (c.key) {
            QList<QKeySequence> keys{QKeySequence(QString::fromLatin1(c.key))};
            if (c.second_key)
                keys.append(QKeySequence(QString::fromLatin1(c.second_key)));
            a->setShortcuts(keys);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setCheckable(c.checkable);
        // Held down to drag the view, Space must not toggle playback over and over.
        if (c.id == cmd::frame_play_stop)
            a->setAutoRepeat(false);
        // Copied so that the handler holds the plain id and looks the command up again when it
        // fires.
        int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] {
            const command *found = find_command(id);
            // Check marks follow the state, not the click.
            if (found && found->checkable)
                if (QAction *self = action(id))
                    self->setChecked(!self->isChecked());
            // Runs after the click's own toggle has been reversed, so a set_command_checked call
            // made by the command has the last word on the mark.
            run_command(e_, id);
        });
        // Qt serves a shortcut only for actions attached to a widget. Adding each one to the
        // window makes its keys work even for a command that is in no menu.
        addAction(a);
        actions_[c.id] = a;
    }
}

// Places the commands in table order, so the table also decides the order of menus, items and
// separators. Entries without a menu path are passed over.
void main_window::build_menus()
{
    std::map<std::string, QMenu *> menus;
    // Walks a path such as "View/Zoom" one title at a time, creating what is missing: first "View"
    // on the menu bar, then, with start moved to 5, "Zoom" inside it. It returns the innermost
    // menu.
    auto menu_for = [&](const std::string &path) {
        QMenu *parent = nullptr;
        std::string so_far;
        size_t start = 0;
        while (start <= path.size()) {
            size_t slash = path.find('/', start);
            std::string title = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // Menus are keyed by the path so far, not by title, so equal titles under different
            // parents remain separate menus.
            so_far += (so_far.empty() ? "" : "/") + title;
            auto found = menus.find(so_far);
            if (found == menus.end()) {
                QMenu *m = parent ? parent->addMenu(qs(title)) : menuBar()->addMenu(qs(title));
                found = menus.emplace(so_far, m).first;
            }
            parent = found->second;
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        return parent;
    };
    for (const command &c : command_table()) {
        if (!c.menu)
            continue;
        QMenu *m = menu_for(c.menu);
        if (c.id == 0)
            m->addSeparator();
        else
            m->addAction(actions_[c.id]);
    }
}

void main_window::build_toolbar()
{
    for (const toolbar_entry &t : toolbar_entries()) {
        if (t.id == 0) {
            toolbar_->addSeparator();
            continue;
        }
        // Each id in the toolbar table needs an action from build_actions, since the pointer is
        // used unchecked.
        QAction *a = actions_[t.id];
        a->setIcon(toolbar_icon(t.id, t.icon));
        a->setToolTip(qs(t.tip));
        toolbar_->addAction(a);
    }
    // Menu items keep their own texts; only the toolbar shows icons.
    for (auto &[id, a] : actions_)
        a->setIconVisibleInMenu(false);
}

// Gives null for an id without an action. The command setters rely on this and ignore such ids.
QAction *main_window::action(int command) const
{
    auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

// Positions the children by hand from the client size, the two bar settings and the progress bar's
// size. Runs on each client resize and from set_bars, and can be repeated without harm because it
// works everything out afresh.
void main_window::lay_out()
{
    main_layout l = layout_main_window(client_->width(), client_->height(), toolbar_shown_, statusbar_shown_,
                                       {0, 0, progress_->width(), progress_->height()});
    auto place = [](QWidget *w, const zarn::rect &r) { w->setGeometry(r.x, r.y, r.width, r.height); };
    // Visibility follows the computed layout, not toolbar_shown_ directly; the status bar below is
    // treated the same way.
    toolbar_->setVisible(l.toolbar_shown);
    if (l.toolbar_shown)
        toolbar_->setGeometry(0, 0, client_->width(), 30);
    place(preview_, l.preview);
    place(slider_, l.frame_slider);
    // The selector's rectangle includes its drop-down list; the box itself
    // is as tall as the row.
    groups_->setGeometry(l.group_selector.x, l.frame_slider.y, l.group_selector.width, l.frame_slider.height);
    statusbar_->setVisible(l.statusbar_shown);
    if (l.statusbar_shown) {
        place(statusbar_, l.statusbar);
        // The progress bar is a child of the status bar, so this rectangle is relative to the
        // status bar, not to the client area.
        place(progress_, l.progress);
        // The status label stretches across the bar and could otherwise cover it.
        progress_->raise();
    }
}

// Follows Space for drag-scrolling and notes the playback state at the moment it goes down. Qt
// sends ShortcutOverride before it fires a shortcut, so the values are taken before play/stop
// changes them.
void main_window::track_space(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowDeactivate || type == QEvent::ApplicationDeactivate) {
        // Once the window or the program loses focus, the key release may go elsewhere. Ending the
        // hold here keeps the preview from staying in drag mode.
        if (space_down_)
            preview_->set_space_held(space_down_ = false);
        return;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return;
    auto *key = static_cast<QKeyEvent *>(event);
    // Auto-repeat sends further presses and releases while the key is down; ignoring them makes a
    // long hold count as one.
    if (key->key() != Qt::Key_Space || key->isAutoRepeat())
        return;
    if (type == QEvent::KeyRelease) {
        if (space_down_)
            preview_->set_space_held(space_down_ = false);
    } else if (!space_down_ && key->modifiers() == Qt::NoModifier && isActiveWindow()) {
        // The same press can pass through here several times, as ShortcutOverride and KeyPress and
        // for several receivers. The space_down_ test lets only the first one take the snapshot,
        // which later ones would overwrite with values changed by the shortcut.
        space_down_ = true;
        space_was_playing_ = e_.playing;
        space_frame_ = e_.cur_frame;
        preview_->set_space_held(true);
    }
}

// Installed on the application and also on the client area, slider and group selector, so an event
// of those three can arrive twice. The steps here must therefore bear repetition.
bool main_window::eventFilter(QObject *watched, QEvent *event)
{
    track_space(event);
    if (watched == client_ && event->type() == QEvent::Resize)
        lay_out();
    if ((watched == slider_ || watched == groups_) &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::NoModifier && is_navigation_key(key->key())) {
            // Not the widget's: the frame commands' shortcuts take them.
            if (event->type() == QEvent::ShortcutOverride)
                event->ignore();
            // A ShortcutOverride goes on, unaccepted, so that Qt tries the shortcuts. A KeyPress
            // means no shortcut took the key, for example because its command is disabled; it is
            // swallowed so the slider or selector does not move by itself.
            return event->type() == QEvent::KeyPress;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- boxes: asked from either thread, shown on the window thread

void main_window::show_warning(const std::string &text)
{
    // The worker waits until the user has closed the box. The thread test is essential: a blocking
    // queued call from the window's own thread would deadlock.
    if (!on_window_thread()) {
        QMetaObject::invokeMethod(this, [this, text] { show_warning(text); }, Qt::BlockingQueuedConnection);
        return;
    }
    QMessageBox box(QMessageBox::Warning, "Zarn", qs(text), QMessageBox::Ok, this);
    box.setObjectName("warning_box");
    box.exec();
}

bool main_window::ask_yes_no(const std::string &text)
{
    if (!on_window_thread()) {
        // Capturing this local by reference is sound because the blocking call keeps the frame
        // alive until the answer is written.
        bool answer = false;
        QMetaObject::invokeMethod(
            this, [this, text, &answer] { answer = ask_yes_no(text); }, Qt::BlockingQueuedConnection);
        return answer;
    }
    QMessageBox box(QMessageBox::Question, "Zarn", qs(text), QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName("question_box");
    // Escape, or closing the box, therefore counts as No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void main_window::set_progress(int done, int total)
{
    // A WAD reports every entry; the window needs only each new percentage.
    int percent = progress_percent(done, total);
    // A total of 0 resets the memory to -1 and is itself passed on, so the next job's first
    // percentage gets through even if it equals the last one shown. Otherwise a repeat is dropped:
    // of two calls that both come to 41, only the first goes on.
    if (total == 0)
        last_percent_ = -1;
    else if (last_percent_.exchange(percent) == percent)
        return;
    desktop::set_progress(done, total);
}

// Returns at once; the call runs later from the window thread's event loop, even when posted from
// that thread.
void main_window::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void main_window::show_about(const std::string &text)
{
    QMessageBox box(QMessageBox::Information, "Zarn", qs(text), QMessageBox::Ok, this);
    box.setObjectName("about_box");
    box.setIconPixmap(application_icon().pixmap(64, 64));
    box.exec();
}

bool main_window::put_clipboard_picture(const clipboard_picture &picture)
{
    return put_system_clipboard(picture);
}

std::optional<clipboard_picture> main_window::clipboard_image() { return system_clipboard_image(); }

bool main_window::modal_open() const { return QApplication::activeModalWidget() != nullptr; }

std::optional<int> main_window::choose_scanner(const std::vector<std::string> &labels, int selected)
{
    return choose_scanner_modal(labels, selected, this);
}

bool main_window::run_cancellable(const std::string &text, stepped_job &job)
{
    return run_scan_progress_modal(text, job, this);
}

// Ends exec() in main, which then releases the editor.
void main_window::quit() { QApplication::exit(0); }

// ---- window updates

void main_window::set_title(const std::string &text) { setWindowTitle(qs(text)); }

void main_window::set_status_text(const std::string &text)
{
    // The worker's text is copied into the queued call, since the caller's string may be gone by
    // the time it runs.
    if (!on_window_thread()) {
        // Progress from the worker: shown in order, the worker not held up.
        QMetaObject::invokeMethod(this, [this, text] { set_status_text(text); }, Qt::QueuedConnection);
        return;
    }
    // Remembered even while a pointer readout covers it, so that set_pointer_readout can bring
    // back the newest status.
    status_kept_ = qs(text);
    if (!readout_shown_)
        status_text_->setText(status_kept_);
}

void main_window::set_pointer_readout(const std::string &text)
{
    // An empty text means there is nothing to read out. With status "Saved." and readout "12, 7"
    // the label shows "12, 7"; an empty readout then restores "Saved.".
    readout_shown_ = !text.empty();
    status_text_->setText(readout_shown_ ? qs(text) : status_kept_);
}

void main_window::update_panels(const panel_state &state)
{
    frames_->set_state(state);
    browser_dock_->setVisible(state.browser_shown);
    // The browser is given the state even when its dock is hidden.
    browser_->follow(state);
    palette_dock_->setVisible(state.palette_shown);
}

// The arguments are not used: the palette panel is reloaded whole.
void main_window::paint_changed(int, int, uint32_t, uint32_t) { palette_->reload(); }

void main_window::set_progress_position(int position)
{
    if (!on_window_thread()) {
        QMetaObject::invokeMethod(this, [this, position] { set_progress_position(position); },
                                  Qt::QueuedConnection);
        return;
    }
    progress_->setValue(position);
}

void main_window::set_command_enabled(int command, bool enabled)
{
    if (QAction *a = action(command))
        a->setEnabled(enabled);
}

// setChecked does not emit triggered, so updating a mark never runs its command.
void main_window::set_command_checked(int command, bool checked)
{
    if (QAction *a = action(command))
        a->setChecked(checked);
}

void main_window::set_command_text(int command, const std::string &text)
{
    QAction *a = action(command);
    if (!a)
        return;
    // The key text after the tab stays the table's.
    QString now = a->text();
    // With the action at "Undo\tCtrl+Z", the new text "Undo Paint" gives "Undo Paint\tCtrl+Z".
    // Without a tab the new text stands alone.
    qsizetype tab = now.indexOf(QLatin1Char('\t'));
    QString wanted = qs(text) + (tab < 0 ? QString() : now.mid(tab));
    if (wanted != now)
        a->setText(wanted);
}

void main_window::set_group_list(const std::vector<std::string> &names, int selected)
{
    // Refilling is not the user's choice: clear() alone would report -1.
    QSignalBlocker block(groups_);
    // The same names (a group chosen in the browser): refilling thousands
    // of items would hold the window for tens of milliseconds.
    if (names == group_names_ && groups_->count() == static_cast<int>(names.size())) {
        groups_->setCurrentIndex(selected);
        return;
    }
    // Must change together with the items below, because the next call compares against it to
    // decide whether a refill is needed.
    group_names_ = names;
    groups_->clear();
    // In one go: a WAD has thousands of groups.
    QStringList items;
    items.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string &name : names)
        items << qs(name);
    groups_->addItems(items);
    groups_->setCurrentIndex(selected);
}

void main_window::set_frame_slider(int maximum, int position)
{
    // Both setRange, by clamping the value, and setValue could emit valueChanged and come back as
    // a slider_moved call the user did not make.
    QSignalBlocker block(slider_);
    // A negative maximum, as for an empty list, becomes the single position 0.
    slider_->setRange(0, maximum < 0 ? 0 : maximum);
    slider_->setValue(position);
}

void main_window::set_bars(bool toolbar, bool statusbar)
{
    toolbar_shown_ = toolbar;
    statusbar_shown_ = statusbar;
    // Changing a bar does not resize the client area, so no event would trigger the new layout.
    lay_out();
}

void main_window::show_preview(std::shared_ptr<const preview_picture> picture)
{
    preview_->set_picture(std::move(picture));
}

void main_window::set_preview_zoom(float zoom) { preview_->set_zoom(zoom); }

preview_size main_window::preview_view_size() const
{
    const QSize size = preview_->view_size();
    return {size.width(), size.height()};
}

void main_window::set_origin_mode(bool on) { preview_->set_origin_mode(on); }

void main_window::set_preview_tool(int tool) { preview_->set_tool(tool); }

void main_window::repaint_preview(int x, int y, int width, int height)
{
    preview_->repaint_pixels(x, y, width, height);
}

void main_window::show_selection(const preview_selection &selection)
{
    preview_->set_selection(selection);
}

void main_window::set_pixel_grid(bool on) { preview_->set_pixel_grid(on); }

void main_window::set_preview_origin(int x, int y) { preview_->set_origin(x, y); }

void main_window::reset_preview_scroll() { preview_->reset_scroll(); }

// Starting a timer that is already running restarts it with the new interval. Each timeout calls
// timer_tick until stop_timer.
void main_window::start_timer(int milliseconds) { playback_.start(milliseconds); }

void main_window::stop_timer() { playback_.stop(); }

// ---- file dialogs: Qt's own widgets, the same on every desktop

QString main_window::dialog_folder() const
{
    // The open document's folder, else where the last dialog ended.
    if (!e_.doc_file_name.empty())
        return QFileInfo(qs(e_.doc_file_name)).absolutePath();
    // The home folder serves until a file dialog has been accepted for the first time.
    return last_folder_.isEmpty() ? QDir::homePath() : last_folder_;
}

// Shared by the open and save choosers. The mode is a QFileDialog::FileMode passed as int, and a
// cancelled dialog gives an empty list.
std::vector<std::string> main_window::run_file_dialog(const char *name, const char *title, int mode,
                                                      const std::vector<file_filter> &filters,
                                                      const std::string &folder)
{
    QFileDialog dialog(this, title);
    dialog.setObjectName(name);
    const QString start = qs(folder);
    // The requested folder is used only if it still exists; an empty or vanished one falls back to
    // dialog_folder.
    dialog.setDirectory(!start.isEmpty() && QDir(start).exists() ? start : dialog_folder());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(static_cast<QFileDialog::FileMode>(mode));
    // AnyFile allows a name that does not exist yet, and only the save chooser passes it, so it
    // also selects the save form of the dialog.
    dialog.setAcceptMode(mode == QFileDialog::AnyFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setNameFilters(name_filters(filters));
    std::vector<std::string> names;
    if (dialog.exec() != QDialog::Accepted)
        return names;
    // Updated only after acceptance; cancelling leaves the remembered folder alone.
    last_folder_ = dialog.directory().absolutePath();
    for (const QString &file : dialog.selectedFiles())
        names.push_back(file.toStdString());
    return names;
}

std::optional<std::string> main_window::choose_open_file(const std::vector<file_filter> &filters,
                                                         const std::string &folder)
{
    std::vector<std::string> names =
        run_file_dialog("open_dialog", "Open", QFileDialog::ExistingFile, filters, folder);
    return names.empty() ? std::nullopt : std::optional(names.front());
}

std::vector<std::string> main_window::choose_open_files(const std::vector<file_filter> &filters,
                                                        const std::string &folder)
{
    return run_file_dialog("open_files_dialog", "Open", QFileDialog::ExistingFiles, filters,
                           folder);
}

std::optional<std::string> main_window::choose_save_file(const std::vector<file_filter> &filters,
                                                         const std::string &folder)
{
    std::vector<std::string> names =
        run_file_dialog("save_dialog", "Save As", QFileDialog::AnyFile, filters, folder);
    return names.empty() ? std::nullopt : std::optional(names.front());
}

std::optional<std::string> main_window::choose_folder(const std::string &title)
{
    QFileDialog dialog(this, QString::fromStdString(title));
    dialog.setObjectName("folder_dialog");
    dialog.setDirectory(dialog_folder());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string>
main_window::choose_archive_entry(const std::string &archive,
                                  const std::vector<archive_item> &entries)
{
    archive_browser_widget browser(archive, entries, this);
    if (browser.exec() != QDialog::Accepted)
        return std::nullopt;
    return browser.chosen();
}

// ---- the editor's own dialogs

bool main_window::run(group_name_dialog &dialog)
{
    // The dialog object belongs to the caller and outlives the widget, which exists only for this
    // call. The result tells whether it was accepted; the other overloads work the same way.
    group_name_widget widget(dialog, this);
    return widget.exec() == QDialog::Accepted;
}

bool main_window::run(property_editor &dialog)
{
    property_editor_widget widget(dialog, this);
    return widget.exec() == QDialog::Accepted;
}

void main_window::run(image_info_dialog &dialog)
{
    image_info_widget widget(dialog, this);
    widget.exec();
}

bool main_window::run(adjust_dialog &dialog)
{
    adjust_widget widget(dialog, this);
    widget.place_beside(*preview_);
    return widget.exec() == QDialog::Accepted;
}

bool main_window::run(resize_dialog &dialog)
{
    resize_widget widget(dialog, this);
    return widget.exec() == QDialog::Accepted;
}

// Dialogs opened from the palette editor are owned by it.
static QWidget *dialog_owner(QWidget *fallback)
{
    // Null when no modal box is open, in which case the fallback becomes the owner.
    QWidget *modal = QApplication::activeModalWidget();
    return modal ? modal : fallback;
}

bool main_window::run(palette_editor &dialog)
{
    palette_editor_widget widget(dialog, this);
    return widget.exec() == QDialog::Accepted;
}

bool main_window::run(colormap_dialog &dialog)
{
    colormap_widget widget(dialog, dialog_owner(this));
    return widget.exec() == QDialog::Accepted;
}

bool main_window::run(colormap_file_choice &choice)
{
    QFileDialog dialog(dialog_owner(this), "Save As");
    dialog.setObjectName("colormap_save_dialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter("colormap.lmp");
    // file_name works both ways: on entry a suggestion to preselect, on acceptance the chosen
    // path. Cancelling leaves it unchanged.
    if (choice.file_name.empty())
        dialog.setDirectory(dialog_folder());
    else
        dialog.selectFile(QString::fromStdString(choice.file_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    choice.file_name = dialog.selectedFiles().front().toStdString();
    return true;
}

bool main_window::run(colour_choice &choice)
{
    // The custom colours are the chooser's, process-wide: set before, read after.
    for (int i = 0; i < 16; ++i) {
        // Custom colours are packed with red in the lowest byte: 0xC08040 is red 0x40, green 0x80,
        // blue 0xC0.
        int32_t bgr = choice.custom_colours[i];
        QColorDialog::setCustomColor(i, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    }
    QColorDialog chooser(QColor(choice.red, choice.green, choice.blue), dialog_owner(this));
    chooser.setObjectName("colour_chooser");
    chooser.setOptions(QColorDialog::DontUseNativeDialog);
    bool ok = chooser.exec() == QDialog::Accepted;
    for (int i = 0; i < 16; ++i) {
        QColor c = QColorDialog::customColor(i);
        // Packed again in the same byte order. This happens even after a cancel, so custom colours
        // edited in the chooser are kept, while the chosen colour below is taken only on
        // acceptance.
        choice.custom_colours[i] = c.red() | (c.green() << 8) | (c.blue() << 16);
    }
    if (ok) {
        QColor c = chooser.selectedColor();
        choice.red = static_cast<uint8_t>(c.red());
        choice.green = static_cast<uint8_t>(c.green());
        choice.blue = static_cast<uint8_t>(c.blue());
    }
    return ok;
}

help_result main_window::show_help(const std::string &file, const std::string &topic)
{
    return show_help_window(this, file, topic);
}

// ---- window events

void main_window::closeEvent(QCloseEvent *event)
{
    // The program ends through quit_application, which may refuse.
    event->ignore();
    quit_application(e_);
}

void main_window::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag not accepted here never becomes a drop, so files are refused while the editor is
    // busy, while a modal box is open, or when the drag holds no local file.
    if (!e_.busy() && !modal_open() && !local_files(event->mimeData()).empty())
        event->acceptProposedAction();
}

void main_window::dropEvent(QDropEvent *event)
{
    std::vector<std::string> names = local_files(event->mimeData());
    // Without a local file the event is left unaccepted and the editor is not called.
    if (names.empty())
        return;
    event->acceptProposedAction();
    drop_files(e_, names);
}

} // namespace zarn
