#pragma once
// The editor's one main window, and the desktop the shell talks to: every
// call from the file worker is carried to the window thread here (questions
// block the worker until they are answered).
#include "app/editor.h"
#include "desktop/desktop.h"
#include "ui/dialog_host.h"

#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <map>

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QProgressBar;
class QSlider;
class QStatusBar;
class QToolBar;

namespace zarn {

class frame_strip_widget;
class palette_panel_widget;
class preview_widget;
class texture_browser_widget;

class main_window final : public QMainWindow, public desktop, public dialog_host {
    Q_OBJECT
public:
    // Installs itself as the desktop and the dialog host; `e` outlives the
    // window.
    explicit main_window(editor &e);
    ~main_window() override;

    // desktop
    void show_warning(const std::string &text) override;
    bool ask_yes_no(const std::string &text) override;
    void set_progress(int done, int total) override;
    void post(std::function<void()> call) override;
    void set_title(const std::string &text) override;
    void set_status_text(const std::string &text) override;
    void set_progress_position(int position) override;
    void set_command_enabled(int command, bool enabled) override;
    void set_command_checked(int command, bool checked) override;
    void set_command_text(int command, const std::string &text) override;
    void set_group_list(const std::vector<std::string> &names, int selected) override;
    void set_frame_slider(int maximum, int position) override;
    void set_bars(bool toolbar, bool statusbar) override;
    void show_preview(std::shared_ptr<const preview_picture> picture) override;
    void set_preview_zoom(float zoom) override;
    preview_size preview_view_size() const override;
    void set_pixel_grid(bool on) override;
    void set_pointer_readout(const std::string &text) override;
    void update_panels(const panel_state &state) override;
    void paint_changed(int tool, int brush_size, uint32_t foreground, uint32_t background) override;
    void set_origin_mode(bool on) override;
    void set_preview_tool(int tool) override;
    void repaint_preview(int x, int y, int width, int height) override;
    void show_selection(const preview_selection &selection) override;
    void set_preview_origin(int x, int y) override;
    void reset_preview_scroll() override;
    void start_timer(int milliseconds) override;
    void stop_timer() override;
    std::optional<std::string> choose_open_file(const std::vector<file_filter> &filters,
                                                const std::string &folder) override;
    std::vector<std::string> choose_open_files(const std::vector<file_filter> &filters,
                                               const std::string &folder) override;
    std::optional<std::string> choose_save_file(const std::vector<file_filter> &filters,
                                                const std::string &folder) override;
    std::optional<std::string> choose_folder(const std::string &title) override;
    std::optional<std::string>
    choose_archive_entry(const std::string &archive,
                         const std::vector<archive_item> &entries) override;
    help_result show_help(const std::string &file, const std::string &topic) override;
    void show_about(const std::string &text) override;
    bool put_clipboard_picture(const clipboard_picture &picture) override;
    std::optional<clipboard_picture> clipboard_image() override;
    bool modal_open() const override;
    std::optional<int> choose_scanner(const std::vector<std::string> &labels, int selected) override;
    bool run_cancellable(const std::string &text, stepped_job &job) override;
    void quit() override;

    // dialog_host: each dialog modal over the window
    bool run(group_name_dialog &dialog) override;
    bool run(property_editor &dialog) override;
    void run(image_info_dialog &dialog) override;
    bool run(adjust_dialog &dialog) override;
    bool run(resize_dialog &dialog) override;
    bool run(palette_editor &dialog) override;
    bool run(colormap_dialog &dialog) override;
    bool run(colour_choice &choice) override;
    bool run(colormap_file_choice &choice) override;

    QAction *action(int command) const;
    // Once the settings are read: with a panel docked the window starts
    // larger than its classic size, which it keeps with none.
    void make_room_for_panels();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build_actions();
    void build_menus();
    void build_toolbar();
    void lay_out();
    bool on_window_thread() const;
    QString dialog_folder() const;
    // Qt's own dialog (so it can be driven anywhere); `mode` is a
    // QFileDialog::FileMode, AnyFile meaning a save. Empty: cancelled.
    // It starts in `folder` when that is one, else in dialog_folder().
    std::vector<std::string> run_file_dialog(const char *name, const char *title, int mode,
                                             const std::vector<file_filter> &filters,
                                             const std::string &folder);

    editor &e_;
    QWidget *client_ = nullptr;
    QToolBar *toolbar_ = nullptr;
    preview_widget *preview_ = nullptr;
    QSlider *slider_ = nullptr;
    QComboBox *groups_ = nullptr;
    // What the selector lists, to see a refill that changes nothing.
    std::vector<std::string> group_names_;
    QDockWidget *browser_dock_ = nullptr;
    texture_browser_widget *browser_ = nullptr;
    QStatusBar *statusbar_ = nullptr;
    QLabel *status_text_ = nullptr;
    // The status text, shown again when the pointer readout ends.
    QString status_kept_ = "Ready.";
    bool readout_shown_ = false;
    QProgressBar *progress_ = nullptr;
    frame_strip_widget *frames_ = nullptr;
    QDockWidget *palette_dock_ = nullptr;
    palette_panel_widget *palette_ = nullptr;
    QTimer playback_;
    // Space held down, and what playback was when it went down: a drag of
    // the view with it held gives Space back to the view, not to Play.
    bool space_down_ = false;
    bool space_was_playing_ = false;
    int space_frame_ = 0;
    void track_space(QEvent *event);
    std::map<int, QAction *> actions_;
    bool toolbar_shown_ = true, statusbar_shown_ = true;
    QString last_folder_;
    std::atomic<int> last_percent_{-1};
};

// Qt's name filter for one entry of the type list: "Quake Sprite (*.spr)".
QString qt_name_filter(const file_filter &f);

} // namespace zarn
