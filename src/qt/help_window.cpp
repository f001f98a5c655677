/*
 * Shows a topic of a compiled help (CHM) file in a window with a contents tree beside a text
 * browser. show_help_window opens the file and checks the topic first, and only then hands the
 * archive to the window, which passes ownership on to the browser. Pages and their images are chm:
 * URLs that help_url builds and loadResource reads back out of the archive, so the archive has to
 * be in place before a source is set. Contents entries carry the same kind of URL, which lets a
 * click open a page and a page change move the highlight.
 */
#include "qt/help_window.h"

#include "desktop/system_error.h"

#include <QAction>
#include <QDesktopServices>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <chm_lib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace zarn {

namespace {

const QString help_scheme = QStringLiteral("chm");

// Failures without an errno take the codes Windows' structured storage, of
// which a CHM is one kind, gives a file that is no store and a stream that is
// missing. Neither can equal an errno code, which all lie in 0x8007xxxx.
constexpr uint32_t code_not_a_help_file = 0x800300FBu;
constexpr uint32_t code_topic_missing = 0x80030002u;

// A damaged directory can claim any length; no page, stylesheet or
// screenshot comes near this.
constexpr LONGUINT64 max_object_size = 64u << 20;

// The codes have their top bit set, so they come out negative: 0x80030002 becomes -2147287038.
int32_t as_code(uint32_t bits) { return static_cast<int32_t>(bits); }

// Puts the low 16 bits of the errno under 0x8007, so an error number of 2 becomes 0x80070002.
int32_t errno_code(int error)
{
    return as_code(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

help_result failure(int32_t code, std::string description)
{
    help_result result;
    result.code = code;
    result.description = std::move(description);
    return result;
}

help_result system_failure(int error)
{
    // The text may be empty for a number the system has no words for; the bare number then stands
    // in, so the user still gets a reason.
    std::string text = system_error_text(error);
    if (text.empty())
        text = "system error " + std::to_string(error);
    return failure(errno_code(error), text);
}

std::string base_name(const std::string &path)
{
    return std::filesystem::path(path).filename().string();
}

// Undoes help_url for a lookup: the fragment is left out and percent escapes are decoded, so
// chm:/a%20b.htm#top gives "/a b.htm", leading slash included, as libchm wants it.
std::string object_path(const QUrl &url) { return url.path(QUrl::FullyDecoded).toStdString(); }

QString decode_entities(QString text)
{
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand has to come last. "&amp;lt;" stands for the text "&lt;" and ends as that;
    // decoded first, it would turn into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

std::map<QString, QString> tag_attributes(const QString &text)
{
    // Group 1 is the attribute's name; groups 2, 3 and 4 are its value in double quotes, in single
    // quotes or bare. At most one of the three is filled per match, so the code below takes the
    // first that is not empty. An attribute written as "" ends as an empty value but is still in
    // the map.
    static const QRegularExpression attribute(
        QStringLiteral(R"re(([A-Za-z_:-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"));
    std::map<QString, QString> found;
    for (auto it = attribute.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString value = m.captured(2);
        if (value.isEmpty())
            value = m.captured(3);
        if (value.isEmpty())
            value = m.captured(4);
        // Lower-case keys let callers look up "name" however the file spells it. If an attribute
        // is repeated, its last value wins.
        found[m.captured(1).toLower()] = decode_entities(value);
    }
    return found;
}

// A sitemap (.hhc) is HTML-like tag soup: nested <UL> lists of <LI> entries,
// each an <OBJECT type="text/sitemap"> with <param> Name and Local. Only the
// tags matter, so they are read in order and anything else is ignored.
void fill_tree(const QString &sitemap, QTreeWidget *tree)
{
    static const QRegularExpression tag(QStringLiteral(R"(<\s*(/?)\s*([A-Za-z]+)([^>]*)>)"));
    // One element per open list: the item its entries go under, or null for the top level. For
    // <UL> A <UL> B </UL> C </UL> the stack is [null] at A, [null, A] at B and [null] again at C,
    // so B lands under A, and C beside A.
    std::vector<QTreeWidgetItem *> parents;
    QTreeWidgetItem *last = nullptr;
    bool in_entry = false;
    QString name, local;
    for (auto it = tag.globalMatch(sitemap); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString kind = m.captured(2).toLower();
        if (kind == QLatin1String("ul")) {
            if (!closing) {
                parents.push_back(last);
            } else if (!parents.empty()) {
                // The item that owned the closed list becomes the latest one again, so a second
                // list straight after it would go under the same item. An unmatched </UL> finds
                // the stack empty and is skipped.
                last = parents.back();
                parents.pop_back();
            }
        } else if (kind == QLatin1String("object")) {
            if (!closing) {
                const auto attributes = tag_attributes(m.captured(3));
                auto type = attributes.find(QStringLiteral("type"));
                // Objects of another type are passed over with their params. Name and Local are
                // cleared at each opening tag so that an entry lacking one does not inherit it
                // from the entry before.
                in_entry =
                    type != attributes.end() &&
                    type->second.compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0;
                name.clear();
                local.clear();
            } else if (in_entry) {
                in_entry = false;
                // The item is made at the closing tag because its params lie between the two tags,
                // in either order.
                QTreeWidgetItem *parent = parents.empty() ? nullptr : parents.back();
                auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
                item->setText(0, name.isEmpty() ? local : name);
                // An entry without a page is a mere heading. It gets no URL, and a click on it
                // then finds an invalid one and does nothing.
                if (!local.isEmpty())
                    item->setData(0, Qt::UserRole, help_url(local.toStdString()));
                last = item;
            }
        } else if (kind == QLatin1String("param") && in_entry) {
            const auto attributes = tag_attributes(m.captured(3));
            auto key = attributes.find(QStringLiteral("name"));
            auto value = attributes.find(QStringLiteral("value"));
            if (key == attributes.end() || value == attributes.end())
                continue;
            if (key->second.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                name = value->second;
            else if (key->second.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                local = value->second;
        }
    }
}

// The path is escaped because it goes into markup, where a "<" or "&" in a name would otherwise be
// read as HTML.
QString missing_page(const QUrl &url)
{
    return QStringLiteral("<html><head><title>Page not found</title></head><body>"
                          "<h1>Page not found</h1><p>The help file has no page <tt>%1</tt>.</p>"
                          "</body></html>")
        .arg(url.path().toHtmlEscaped());
}

} // namespace

// One open CHM file. libchm keeps the file open until chm_close.
class chm_archive {
  public:
    // Returns null and fills `why` on failure; on success `why` is left as it was.
    static std::unique_ptr<chm_archive> open(const std::string &path, help_result &why);
    ~chm_archive() { chm_close(file_); }
    // A copy would close the same handle twice.
    chm_archive(const chm_archive &) = delete;
    chm_archive &operator=(const chm_archive &) = delete;

    const std::string &path() const { return path_; }
    // `object` with its leading "/", as libchm names them.
    bool contains(const std::string &object) const;
    // No value means missing, too long or unreadable; an object of length zero gives an empty
    // array, which still counts as found.
    std::optional<QByteArray> read(const std::string &object) const;
    // From the #SYSTEM object; empty when the file names none.
    std::string contents_file() const { return system_string(0); }
    std::string default_topic() const { return system_string(2); }

  private:
    // Private, so an archive comes only from open(), which passes a handle that is not null; the
    // destructor relies on that.
    chm_archive(chmFile *file, std::string path) : file_(file), path_(std::move(path)) {}
    bool resolve(const std::string &object, chmUnitInfo &unit) const;
    std::string system_string(uint16_t code) const;

    chmFile *file_;
    std::string path_;
};

std::unique_ptr<chm_archive> chm_archive::open(const std::string &path, help_result &why)
{
    // chm_open says neither why it failed nor whether errno is its own.
    // Reading the signature first gives the system's reason for a missing or
    // unreadable file, and a plain one for a file of another kind.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = system_failure(errno);
        return nullptr;
    }
    char signature[4];
    ssize_t got = 0;
    // read may return fewer bytes than asked for or be interrupted by a signal, so it is repeated
    // until four are in. A shorter file ends the loop at 0 with `got` below 4, and the test below
    // reports it as no help file.
    while (got < 4) {
        ssize_t n = ::read(fd, signature + got, sizeof signature - static_cast<size_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(fd);
            why = system_failure(error);
            return nullptr;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    const std::string name = base_name(path);
    if (got < 4 || std::memcmp(signature, "ITSF", 4) != 0) {
        why = failure(as_code(code_not_a_help_file), name + " is not a compiled help file");
        return nullptr;
    }
    // The signature was right, so a refusal here is reported as damage, not as the wrong kind of
    // file.
    chmFile *file = chm_open(path.c_str());
    if (!file) {
        why = failure(as_code(code_not_a_help_file), name + " is damaged");
        return nullptr;
    }
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<chm_archive>(new chm_archive(file, path));
}

bool chm_archive::resolve(const std::string &object, chmUnitInfo &unit) const
{
    // Names ending in "/" are the archive's folders, not anything to show.
    return !object.empty() && object.back() != '/' &&
           chm_resolve_object(file_, object.c_str(), &unit) == CHM_RESOLVE_SUCCESS;
}

bool chm_archive::contains(const std::string &object) const
{
    chmUnitInfo unit;
    return resolve(object, unit);
}

std::optional<QByteArray> chm_archive::read(const std::string &object) const
{
    chmUnitInfo unit;
    if (!resolve(object, unit))
        return std::nullopt;
    // Checked before the buffer is allocated, since the length comes from the file itself.
    if (unit.length > max_object_size)
        return std::nullopt;
    QByteArray data(static_cast<qsizetype>(unit.length), Qt::Uninitialized);
    LONGUINT64 done = 0;
    while (done < unit.length) {
        LONGINT64 got =
            chm_retrieve_object(file_, &unit, reinterpret_cast<unsigned char *>(data.data()) + done,
                                done, static_cast<LONGINT64>(unit.length - done));
        // Nothing more came although bytes are still due. The part read so far is dropped, as the
        // rest of the buffer is uninitialized.
        if (got <= 0)
            return std::nullopt;
        done += static_cast<LONGUINT64>(got);
    }
    return data;
}

// #SYSTEM: a 4-byte version, then records of a 16-bit code, a 16-bit length
// and that many bytes; strings end in a zero byte.
std::string chm_archive::system_string(uint16_t code) const
{
    const std::optional<QByteArray> data = read("/#SYSTEM");
    if (!data)
        return {};
    const auto *bytes = reinterpret_cast<const unsigned char *>(data->constData());
    const size_t size = static_cast<size_t>(data->size());
    // Steps from record to record, starting after the version. A record at 4 with length 10 has
    // its header in bytes 4 to 7 and its text in 8 to 17, and the next record starts at 18.
    size_t at = 4;
    while (at + 4 <= size) {
        const uint16_t record = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
        const size_t length = static_cast<size_t>(bytes[at + 2] | bytes[at + 3] << 8);
        at += 4;
        // `at` is at most `size` here, so the subtraction cannot wrap. A record that claims to run
        // past the end stops the search with an empty result.
        if (length > size - at)
            return {};
        if (record == code) {
            const char *text = reinterpret_cast<const char *>(bytes + at);
            return std::string(text, strnlen(text, length));
        }
        at += length;
    }
    return {};
}

// Builds the URL under which a page is opened, listed and compared. "html/a.htm#top" becomes
// chm:/html/a.htm with fragment "top". Leading slashes are cut to exactly one, so "a.htm" and
// "/a.htm" give equal URLs, which follow_source needs. An empty topic gives the path "/", which
// the archive refuses as a folder.
QUrl help_url(const std::string &topic)
{
    const QString text = QString::fromStdString(topic);
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    QString path = hash < 0 ? text : text.left(hash);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    QUrl url;
    url.setScheme(help_scheme);
    url.setPath(QLatin1Char('/') + path);
    if (hash >= 0)
        url.setFragment(text.mid(hash + 1));
    return url;
}

// ---- help_browser

help_browser::help_browser(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("help_browser"));
    // Links to other schemes then go through doSetSource too, which passes them to the desktop.
    setOpenExternalLinks(false);
}

// Defaulted here, after chm_archive is defined, because destroying the archive needs the complete
// type.
help_browser::~help_browser() = default;

void help_browser::set_archive(std::unique_ptr<chm_archive> archive)
{
    // The previous archive is destroyed and its file closed, so pointers to it taken from
    // archive() end here.
    archive_ = std::move(archive);
}

QVariant help_browser::loadResource(int type, const QUrl &name)
{
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (url.scheme() != help_scheme)
        return QTextBrowser::loadResource(type, name);
    std::optional<QByteArray> data = archive_ ? archive_->read(object_path(url)) : std::nullopt;
    if (data)
        return *data;
    // A missing page gets a page that says so; a missing image or stylesheet gets an empty result
    // and leaves the page around it readable.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::UnknownResource)
        return missing_page(url);
    return {};
}

void help_browser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    // Resolved here so that the browser's own idea of the current page, which
    // later relative links start from, is always a full chm: URL.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (!url.scheme().isEmpty() && url.scheme() != help_scheme) {
        // Returns without touching the source, so the current page and the history stay as they
        // are.
        QDesktopServices::openUrl(url);
        return;
    }
    QTextBrowser::doSetSource(url, type);
}

// ---- help_window

help_window::help_window(QWidget *owner)
    : QWidget(owner, Qt::Window), browser_(new help_browser), contents_(new QTreeWidget)
{
    setObjectName(QStringLiteral("help_window"));
    setWindowTitle(QStringLiteral("Zarn Help"));
    // Closing the window closes the file; F1 opens both again.
    setAttribute(Qt::WA_DeleteOnClose);

    contents_->setObjectName(QStringLiteral("help_contents"));
    contents_->setHeaderHidden(true);
    contents_->setColumnCount(1);

    auto *bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"));
    QAction *forward =
        bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"));
    QAction *home = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), tr("Home"));
    back->setObjectName(QStringLiteral("help_back"));
    forward->setObjectName(QStringLiteral("help_forward"));
    home->setObjectName(QStringLiteral("help_home"));
    // Both start disabled and follow the browser's signals from then on.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
    // home_ is read when the action fires, so the button follows the topic of the latest
    // show_topic call.
    connect(home, &QAction::triggered, this, [this] { browser_->setSource(home_); });
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    auto *close_action = new QAction(this);
    close_action->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(close_action, &QAction::triggered, this, &QWidget::close);
    // The shortcut works only once the action belongs to a widget; a plain QWidget does not close
    // on Escape by itself.
    addAction(close_action);

    auto open_item = [this](QTreeWidgetItem *item) {
        const QUrl url = item->data(0, Qt::UserRole).toUrl();
        if (url.isValid())
            browser_->setSource(url);
    };
    connect(contents_, &QTreeWidget::itemClicked, this, open_item);
    connect(contents_, &QTreeWidget::itemActivated, this, open_item);
    connect(browser_, &QTextBrowser::sourceChanged, this, &help_window::follow_source);

    auto *splitter = new QSplitter;
    splitter->addWidget(contents_);
    splitter->addWidget(browser_);
    // Extra width goes to the browser at index 1, while the contents keep theirs. The two starting
    // widths, 230 and 630, add up to the window's 860.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 630});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(splitter);
    resize(860, 620);
}

void help_window::show_topic(std::unique_ptr<chm_archive> archive, const std::string &topic)
{
    // Compared before set_archive, which destroys the old archive and its path. The history is
    // cleared only for another path, as its entries name pages of the file shown before.
    const bool other_file = !browser_->archive() || browser_->archive()->path() != archive->path();
    browser_->set_archive(std::move(archive));
    home_ = help_url(topic);
    if (other_file) {
        browser_->clearHistory();
        fill_contents();
    }
    // The same page name can now come from a rebuilt or another file, and
    // the browser would not load a page it thinks it is showing.
    if (browser_->source().adjusted(QUrl::RemoveFragment) == home_.adjusted(QUrl::RemoveFragment))
        browser_->reload();
    browser_->setSource(home_);
}

void help_window::fill_contents()
{
    contents_->clear();
    const chm_archive *archive = browser_->archive();
    const std::string file = archive ? archive->contents_file() : std::string();
    std::optional<QByteArray> sitemap;
    // The name goes through help_url and object_path to get its leading slash: "toc.hhc" is read
    // as "/toc.hhc".
    if (!file.empty())
        sitemap = archive->read(object_path(help_url(file)));
    if (sitemap)
        fill_tree(QString::fromUtf8(*sitemap), contents_);
    contents_->expandAll();
    // A file without usable contents shows the browser alone.
    contents_->setVisible(contents_->topLevelItemCount() > 0);
    follow_source(browser_->source());
}

void help_window::follow_source(const QUrl &url)
{
    // The entry for the page itself, else one for a place on it.
    QTreeWidgetItem *page = nullptr, *place = nullptr;
    // An exact match ends the walk; otherwise the first entry on the same page is kept. With
    // entries a.htm#one and a.htm#two, the URL a.htm picks a.htm#one. If nothing matches, the
    // current item is cleared.
    for (QTreeWidgetItemIterator it(contents_); *it && !page; ++it) {
        const QUrl entry = (*it)->data(0, Qt::UserRole).toUrl();
        if (entry == url)
            page = *it;
        else if (!place &&
                 entry.adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment))
            place = *it;
    }
    // Keeps the tree from reporting this move of the highlight, which comes from the browser and
    // not from the user.
    const QSignalBlocker quiet(contents_);
    contents_->setCurrentItem(page ? page : place);
}

help_result show_help_window(QWidget *owner, const std::string &chm_file, const std::string &topic)
{
    help_result result;
    std::unique_ptr<chm_archive> archive = chm_archive::open(chm_file, result);
    if (!archive)
        return result;
    const std::string shown = topic.empty() ? archive->default_topic() : topic;
    // The topic is checked without its fragment, so "a.htm#top" needs only "/a.htm" to exist. All
    // failures return before the window is touched, which leaves one that is already open on its
    // page.
    if (shown.empty() || !archive->contains(object_path(help_url(shown)))) {
        const std::string name = base_name(chm_file);
        return failure(as_code(code_topic_missing), shown.empty()
                                                        ? name + " names no topic to open"
                                                        : "topic " + shown + " is not in " + name);
    }

    // The one help window of the process: F1 again brings it back rather
    // than opening another.
    static QPointer<help_window> window;
    // The window deletes itself on closing, which resets the QPointer to null, so the next call
    // makes a new one. `owner` matters only then; an existing window keeps the owner it has.
    if (!window)
        window = new help_window(owner);
    window->show_topic(std::move(archive), shown);
    // show() alone would leave a minimized window minimized.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    result.opened = true;
    return result;
}

} // namespace zarn
