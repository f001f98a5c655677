/*
 * Lists the SANE devices and reads one picture from a chosen one. acquire() opens the device, sets
 * its options and hands a stepping job to the desktop's cancellable window. Each step reads at
 * most one piece into a scan_assembler and, at a frame's end, starts the next frame unless that
 * was the last. The job's status then decides between a picture, a cancellation and an error text.
 * The library is initialised on first need.
 */
#include "scan/scan_image.h"
#include "scan/scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zarn {

std::string device_label(const scan_device &d) { return d.vendor + " " + d.model + " (" + d.name + ")"; }

namespace {

std::string status_text(SANE_Status s) { return sane_strstatus(s); }

const char *safe(const char *s) { return s ? s : ""; }

// Returns the option's number, or -1 when it is absent or cannot be set. An absent option leaves
// *out as the caller had it, so callers test the number before they touch the descriptor.
int find_option(SANE_Handle h, const char *name, const SANE_Option_Descriptor **out)
{
    // Option 0 holds the number of options, so the search begins at 1; a null descriptor marks the
    // end.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
        if (!d)
            return -1;
        if (d->name && std::strcmp(d->name, name) == 0) {
            *out = d;
            // Only what can be set now counts: an inactive option keeps
            // whatever the backend chose.
            return SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap) ? i : -1;
        }
    }
}

bool offers_string(const SANE_Option_Descriptor *d, const char *value)
{
    if (d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return false;
    for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
        if (std::strcmp(*s, value) == 0)
            return true;
    return false;
}

void set_mode(SANE_Handle h, bool colour)
{
    const SANE_Option_Descriptor *d = nullptr;
    int i = find_option(h, SANE_NAME_SCAN_MODE, &d);
    if (i < 0 || d->type != SANE_TYPE_STRING)
        return;
    const char *wanted = nullptr;
    if (colour && offers_string(d, SANE_VALUE_SCAN_MODE_COLOR))
        wanted = SANE_VALUE_SCAN_MODE_COLOR;
    else if (offers_string(d, SANE_VALUE_SCAN_MODE_GRAY))
        wanted = SANE_VALUE_SCAN_MODE_GRAY;
    if (!wanted)
        return;
    // The backend may use the whole d->size bytes, so the buffer is at least that long. The zero
    // fill ends the text: a four-letter mode with a size of 10 gets 4 letters and 6 zeros.
    std::vector<char> value(std::max<size_t>(d->size, std::strlen(wanted) + 1), 0);
    std::memcpy(value.data(), wanted, std::strlen(wanted));
    sane_control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
}

// An option's numbers as doubles, whether the backend keeps them as
// integers or as fixed-point words.
double to_number(const SANE_Option_Descriptor *d, SANE_Word w)
{
    // Fixed-point words count in 65536ths: 98304 reads as 1.5.
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}
SANE_Word to_word(const SANE_Option_Descriptor *d, double v)
{
    return d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : static_cast<SANE_Word>(std::lround(v));
}

// The value the option's constraint allows that is nearest to `wanted`.
SANE_Word nearest(const SANE_Option_Descriptor *d, double wanted)
{
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range *r = d->constraint.range;
        double lo = to_number(d, r->min), hi = to_number(d, r->max), q = to_number(d, r->quant);
        double v = std::clamp(wanted, lo, hi);
        // Steps count from the minimum, not from zero: with 75 to 600 in steps of 75, a wish for
        // 200 is 1.67 steps up, rounds to 2 and gives 225. A step of 0 means that none is set.
        if (q > 0)
            v = std::min(hi, lo + std::round((v - lo) / q) * q);
        return to_word(d, v);
    }
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list[0] > 0) {
        // The first word is the count and the values follow it. On a tie the earlier value stays:
        // from 100, 200 and 300, a wish for 150 takes 100.
        const SANE_Word *list = d->constraint.word_list;
        SANE_Word best = list[1];
        for (SANE_Int k = 1; k <= list[0]; ++k)
            if (std::fabs(to_number(d, list[k]) - wanted) < std::fabs(to_number(d, best) - wanted))
                best = list[k];
        return best;
    }
    return to_word(d, wanted);
}

// Looks the option up afresh on each call, because setting one option can change the constraints
// of others. A refusal is ignored, and the scan goes on with the value the device has.
void set_number(SANE_Handle h, const char *name, double wanted)
{
    const SANE_Option_Descriptor *d = nullptr;
    int i = find_option(h, name, &d);
    // A numeric option may be an array. Only a single word is accepted, as w below is all the
    // memory the backend is given.
    if (i < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word))
        return;
    SANE_Word w = nearest(d, wanted);
    sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
}

// The whole area: the corners as far apart as the ranges allow.
void set_full_area(SANE_Handle h)
{
    // Values this far out are clamped by nearest() to the ends of a range: for 0 to 215 the left
    // edge becomes 0 and the right edge 215.
    const double far = 1e9;
    set_number(h, SANE_NAME_SCAN_TL_X, -far);
    set_number(h, SANE_NAME_SCAN_TL_Y, -far);
    set_number(h, SANE_NAME_SCAN_BR_X, far);
    set_number(h, SANE_NAME_SCAN_BR_Y, far);
}

bool format_of(const SANE_Parameters &p, scan_frame_format &f)
{
    switch (p.format) {
    case SANE_FRAME_GRAY: f.kind = scan_frame_format::grey; break;
    case SANE_FRAME_RGB: f.kind = scan_frame_format::rgb; break;
    case SANE_FRAME_RED: f.kind = scan_frame_format::red; break;
    case SANE_FRAME_GREEN: f.kind = scan_frame_format::green; break;
    case SANE_FRAME_BLUE: f.kind = scan_frame_format::blue; break;
    default: return false;
    }
    f.bytes_per_line = p.bytes_per_line;
    f.pixels_per_line = p.pixels_per_line;
    f.lines = p.lines;
    f.depth = p.depth;
    return true;
}

// One acquisition from sane_start to the last frame's end, a piece per step.
class reading final : public stepped_job {
public:
    explicit reading(SANE_Handle h) : h_(h) {}

    // Starts the first frame; false (with `status`) when the device refused.
    bool start_frame()
    {
        // This must come first: the parameters are exact, and a descriptor can be had, only once
        // the frame has started.
        status = sane_start(h_);
        if (status != SANE_STATUS_GOOD)
            return false;
        SANE_Parameters p{};
        status = sane_get_parameters(h_, &p);
        if (status != SANE_STATUS_GOOD)
            return false;
        scan_frame_format f;
        if (!format_of(p, f) || !image.begin(f)) {
            status = SANE_STATUS_UNSUPPORTED;
            return false;
        }
        last_ = p.last_frame;
        three_pass_ = f.kind != scan_frame_format::grey && f.kind != scan_frame_format::rgb;
        // The descriptor is asked for again with each frame, so the former one is forgotten first.
        // With none, fd_ stays -1 and step() goes straight to sane_read.
        fd_ = -1;
        SANE_Int fd = -1;
        if (sane_get_select_fd(h_, &fd) == SANE_STATUS_GOOD && fd >= 0) {
            fd_ = fd;
            sane_set_io_mode(h_, SANE_TRUE);
        }
        return true;
    }

    int wait_descriptor() const override { return fd_; }

    bool step() override
    {
        if (finished)
            return false;
        if (fd_ >= 0) {
            // Without the window's own wait, this keeps the loop from
            // spinning on a descriptor that has nothing yet.
            pollfd p{fd_, POLLIN, 0};
            // A timeout of 100 ms returns without reading, so the caller gets a turn in which to
            // cancel. A poll error goes on to sane_read, whose status decides.
            if (poll(&p, 1, 100) == 0)
                return true;
        }
        SANE_Int length = 0;
        SANE_Status s = sane_read(h_, buffer_, sizeof buffer_, &length);
        if (s == SANE_STATUS_GOOD) {
            image.add(buffer_, static_cast<size_t>(length));
            return true;
        }
        // EOF ends a frame, not the scan: a three-pass device sends its colours as separate
        // frames, and start_frame() begins the next one with no cancel between them.
        if (s == SANE_STATUS_EOF) {
            ++frames_done_;
            if (last_) {
                status = SANE_STATUS_GOOD;
                finished = true;
                return false;
            }
            if (!start_frame()) {
                finished = true;
                return false;
            }
            return true;
        }
        status = s;
        finished = true;
        return false;
    }

    int percent() const override
    {
        size_t expected = image.expected();
        if (expected == 0)
            return -1;
        int frames = three_pass_ ? 3 : 1;
        double share = std::min(1.0, static_cast<double>(image.received()) / static_cast<double>(expected));
        // Each of three passes counts for a third: the second one at half its bytes gives (1 +
        // 0.5) * 100 / 3 = 50.
        return static_cast<int>(std::min(100.0, (frames_done_ % frames + share) * 100.0 / frames));
    }

    SANE_Status status = SANE_STATUS_GOOD;
    bool finished = false;
    scan_assembler image;

private:
    SANE_Handle h_;
    bool last_ = true;
    bool three_pass_ = false;
    int frames_done_ = 0;
    int fd_ = -1;
    // Small pieces, so a blocking read never holds the window for long.
    SANE_Byte buffer_[32 * 1024];
};

class sane_scanner final : public scanner {
public:
    bool start() override
    {
        if (started_)
            return true;
        SANE_Int version = 0;
        started_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
        return started_;
    }

    void stop() override
    {
        if (started_)
            sane_exit();
        started_ = false;
    }

    device_list devices() override
    {
        device_list list;
        if (!start()) {
            list.error = status_text(SANE_STATUS_INVAL);
            return list;
        }
        const SANE_Device **found = nullptr;
        // SANE_FALSE includes network devices. The list belongs to SANE, so its texts are copied
        // into strings below.
        SANE_Status s = sane_get_devices(&found, SANE_FALSE);
        if (s != SANE_STATUS_GOOD) {
            list.error = status_text(s);
            return list;
        }
        for (; found && *found; ++found)
            list.devices.push_back({safe((*found)->name), safe((*found)->vendor), safe((*found)->model)});
        return list;
    }

    scan_result acquire(const std::string &device, const scan_settings &settings) override
    {
        scan_result result;
        if (!start()) {
            result.error = status_text(SANE_STATUS_INVAL);
            return result;
        }
        SANE_Handle h = nullptr;
        SANE_Status s = sane_open(device.c_str(), &h);
        if (s != SANE_STATUS_GOOD) {
            result.error = status_text(s);
            return result;
        }
        // Mode first: it can change which resolutions and areas exist.
        set_mode(h, settings.colour);
        set_number(h, SANE_NAME_SCAN_RESOLUTION, settings.dpi);
        set_full_area(h);
        reading job(h);
        bool started = job.start_frame();
        bool ran = started && current_desktop().run_cancellable("Scanning...", job);
        // Every scan ends with a cancel, finished or not: the device is then
        // ready for the next one.
        sane_cancel(h);
        sane_close(h);
        // Tested before job.status, which is still GOOD when the user cancels between two steps;
        // otherwise half a picture would count as done.
        if (started && !ran) {
            result.outcome = scan_result::cancelled;
            return result;
        }
        if (job.status != SANE_STATUS_GOOD) {
            result.outcome = job.status == SANE_STATUS_CANCELLED ? scan_result::cancelled : scan_result::failed;
            if (result.outcome == scan_result::failed)
                result.error = status_text(job.status);
            return result;
        }
        result.picture = job.image.picture();
        if (result.picture.width == 0) {
            result.error = "The scanner sent no image.";
            return result;
        }
        result.outcome = scan_result::done;
        return result;
    }

private:
    bool started_ = false;
};

sane_scanner sane;
// Never null, as install_scanner() puts the SANE scanner in place of a null, so current_scanner()
// needs no test.
scanner *installed = &sane;

} // namespace

scanner &current_scanner() { return *installed; }

void install_scanner(scanner *s) { installed = s ? s : &sane; }

} // namespace zarn
