#include "formats/generic/devil_output.h"

#include <IL/il.h>

#include <cerrno>
#include <cstdio>

namespace {

// DevIL has one set of file functions for the whole process and is used from
// one thread at a time, so one flag serves.
bool write_failed = false;
int first_error = 0; // errno of the first failed call: later ones may say less

void note(bool ok)
{
    if (!ok && !write_failed) {
        write_failed = true;
        first_error = errno;
    }
}

ILHANDLE ILAPIENTRY open_file(ILconst_string name)
{
    FILE *file = std::fopen(name, "wb");
    note(file != nullptr);
    return file;
}

void ILAPIENTRY close_file(ILHANDLE handle)
{
    if (handle)
        note(std::fclose(static_cast<FILE *>(handle)) == 0);
}

ILint ILAPIENTRY put_byte(ILubyte byte, ILHANDLE handle)
{
    int result = std::fputc(byte, static_cast<FILE *>(handle));
    note(result != EOF);
    return result;
}

ILint ILAPIENTRY seek(ILHANDLE handle, ILint offset, ILint origin)
{
    int result = std::fseek(static_cast<FILE *>(handle), offset, origin);
    note(result == 0);
    return result;
}

ILint ILAPIENTRY tell(ILHANDLE handle)
{
    return static_cast<ILint>(std::ftell(static_cast<FILE *>(handle)));
}

ILint ILAPIENTRY write_block(const void *data, ILuint size, ILuint count, ILHANDLE handle)
{
    if (size == 0 || count == 0)
        return 0; // DevIL asks for empty writes, sometimes from a null pointer
    if (!data) {
        note(false);
        return 0;
    }
    size_t written = std::fwrite(data, size, count, static_cast<FILE *>(handle));
    note(written == count);
    return static_cast<ILint>(written);
}

} // namespace

checked_devil_output::checked_devil_output()
{
    write_failed = false;
    first_error = 0;
    ilSetWrite(open_file, close_file, put_byte, seek, tell, write_block);
}

checked_devil_output::~checked_devil_output()
{
    // Keep the reason of a failure for the report that follows.
    int saved = errno;
    ilResetWrite();
    errno = saved;
}

bool checked_devil_output::failed() const { return write_failed; }

int checked_devil_output::error() const { return first_error; }
