// A large answer of the decoder comes in sealed shared memory; memory that
// is smaller than the answer says, or that its sender could still change, is
// refused before a byte of it is read.
#include "doc/animation.h"
#include "formats/generic/decoder_stream.h"
#include "formats/generic/shared_reply.h"
#include "support/images.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace ds = decoder_stream;

namespace {

// A memfd holding `bytes`, with `seals` added.
int memory_file(const std::vector<uint8_t> &bytes, int seals)
{
    // MFD_ALLOW_SEALING has to be given at creation: without it the kernel refuses any later
    // F_ADD_SEALS on the file.
    const int file = ::memfd_create("shared-reply-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(file, 0);
    // The bytes go in before the seals are added, because F_SEAL_WRITE would make this write fail.
    EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (seals) {
        EXPECT_EQ(::fcntl(file, F_ADD_SEALS, seals), 0);
    }
    return file;
}

// What the decoder writer sends for `reply`: the bytes on the socket, and the
// memfd with its header when the body went to shared memory.
struct written {
    std::vector<uint8_t> socket, header;
    // Stays -1 unless the second callback runs, which is how a test tells that an answer used no
    // shared memory.
    int file = -1;
};

// Runs a real shared_reply_writer over the whole reply with two recording callbacks in place of
// the socket: the first collects plain bytes, the second the header and the descriptor handed over
// with it.
written write_reply(const std::vector<uint8_t> &reply)
{
    written out;
    shared_reply_writer writer(
        [&out](const void *data, size_t size) {
            const auto *b = static_cast<const uint8_t *>(data);
            // Appends, so an answer passed on in several pieces still adds up to one run of bytes.
            out.socket.insert(out.socket.end(), b, b + size);
            return true;
        },
        [&out](const void *data, size_t size, int file) {
            const auto *b = static_cast<const uint8_t *>(data);
            out.header.assign(b, b + size);
            // The duplicate keeps the memory reachable after the writer, a local of this function,
            // is gone.
            out.file = ::dup(file);
            return true;
        });
    EXPECT_TRUE(writer.put(reply.data(), reply.size()));
    EXPECT_TRUE(writer.finish());
    return out;
}

} // namespace

TEST(shared_reply, a_large_picture_goes_through_sealed_memory_and_back_exactly)
{
    constexpr int width = 700, height = 600; // 1.6 MB of RGBA
    const std::vector<uint8_t> pixels = zarn::testing::pattern_bytes(width * height * 4);
    scoped_animation source;
    anim_group *group = anim_append_group(source.get(), "[no group]");
    group_set_frame_count(group, 1);
    zarn_api.bind_image(group->frames[0].image);
    zarn_api.convert(ZARN_PIXEL_RGBA);
    // set_data gets a bare pointer, so the canvas must have its size and RGBA format first;
    // together they make it take 700 × 600 × 4 = 1,680,000 bytes.
    zarn_api.enlarge_canvas(width, height);
    zarn_api.set_data(pixels.data());
    const std::vector<uint8_t> reply = document_reply(source.get());

    written out = write_reply(reply);
    // Nothing may reach the plain path here: even the reply header travels with the descriptor.
    EXPECT_TRUE(out.socket.empty());
    ASSERT_GE(out.file, 0);
    uint32_t status = 0;
    uint64_t body_size = 0;
    ASSERT_TRUE(read_reply_header(out.header.data(), status, body_size));
    // The status is replaced by the one that sends the receiver to the memory, while the size
    // still counts the body without its header.
    EXPECT_EQ(status, ds::shared);
    EXPECT_EQ(body_size, reply.size() - ds::reply_header_size);

    shared_body body;
    std::string why;
    ASSERT_TRUE(body.open(out.file, body_size, why)) << why;
    // The memory holds the body alone, so the comparison starts after the header in the original
    // reply.
    EXPECT_EQ(std::memcmp(body.data(), reply.data() + ds::reply_header_size, body.size()), 0);
    zarn::byte_reader in(body.data(), body.size());
    scoped_animation back;
    ASSERT_TRUE(read_document_body(in, back.get()));
    anim_bind_frame(back.get(), 0, 0);
    EXPECT_EQ(zarn_api.get_width(), width);
    EXPECT_EQ(zarn_api.get_height(), height);
    EXPECT_EQ(std::memcmp(zarn_api.get_data(), pixels.data(), pixels.size()), 0);
}

TEST(shared_reply, small_answers_and_failures_stay_on_the_socket)
{
    // One failure with a 100-character message and one palette answer without entries: both must
    // arrive byte for byte as they were made.
    for (const std::vector<uint8_t> &reply :
         {failed_reply(std::string(100, 'x')), palette_reply(nullptr, 0)}) {
        written out = write_reply(reply);
        EXPECT_EQ(out.socket, reply);
        EXPECT_EQ(out.file, -1);
    }
}

TEST(shared_reply, memory_that_is_short_unsealed_or_no_memory_is_refused)
{
    const std::vector<uint8_t> body(4096, 1);
    // The full set of seals, used in the two size cases so that the size is the one thing wrong
    // with them.
    const int all = ds::shared_seals();
    struct refused {
        const char *what;
        int seals;
        uint64_t claimed;
        const char *message;
    } cases[] = {
        {"smaller than claimed", all, body.size() + 1,
         "its reader shared 4096 bytes for an answer it says holds 4097"},
        {"larger than claimed", all, body.size() - 1,
         "its reader shared 4096 bytes for an answer it says holds 4095"},
        {"unsealed", 0, body.size(), "its reader shared memory that it could still change"},
        {"still writable", F_SEAL_SHRINK | F_SEAL_GROW, body.size(),
         "its reader shared memory that it could still change"},
        {"still growable", F_SEAL_SHRINK | F_SEAL_WRITE, body.size(),
         "its reader shared memory that it could still change"},
    };
    for (const refused &c : cases) {
        SCOPED_TRACE(c.what);
        shared_body shared;
        std::string why;
        EXPECT_FALSE(shared.open(memory_file(body, c.seals), c.claimed, why));
        EXPECT_EQ(why, c.message);
        // A refused body exposes no pointer, so a caller cannot read the memory by mistake.
        EXPECT_EQ(shared.data(), nullptr);
    }
    // The read end of a pipe is a valid descriptor, so it gets past a check for -1 and has to be
    // refused for what it is.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[1]);
    std::string why;
    EXPECT_FALSE(shared_body().open(pipe_ends[0], 16, why));
    EXPECT_EQ(why, "its reader shared something that is not memory");
    EXPECT_FALSE(shared_body().open(-1, 16, why));
    EXPECT_EQ(why, "its reader gave a shared answer without the memory that holds it");
}
