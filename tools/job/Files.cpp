/*
 * Loads a whole file in chunks and turns each failure into an InputError that names the path and
 * the file's role.
 */
#include "tools/job/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/job/InputError.h"

namespace nandjob {

std::vector<u8> read_file(const std::string& path, const std::string& what)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw InputError(path + ": the " + what + " does not exist or is not a file");
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // Closes the file on the throwing paths too.
    std::unique_ptr<std::FILE, Close> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        throw InputError(path + ": cannot open the " + what + ": " + std::strerror(errno));
    std::vector<u8> data;
    // The size only reserves memory; the loop decides how much is read.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec)
        data.reserve(static_cast<std::size_t>(size));
    u8 chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        data.insert(data.end(), chunk, chunk + n);
        // A short read means end of file or an error, which ferror() tells apart below.
        if (n < sizeof chunk)
            break;
    }
    if (std::ferror(f.get()))
        throw InputError(path + ": cannot read the " + what);
    return data;
}

} // namespace nandjob
