// The errno -> DOS error number table.
#include "platform/doserror.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Several errno values share one number: EMFILE and ENFILE both give 4, ENOSPC and EDQUOT give
// 101, ENOMEDIUM and ESTALE give 152, and five values give 5. Zero stays zero.
TEST(DosError, ErrnoValuesMapToTheNumbersTheProgramChecks) {
    const struct {
        int err;
        int dos;
    } cases[] = {
        {0, 0},         {ENOENT, 2},  {ENOTDIR, 3},     {ENAMETOOLONG, 206}, {EMFILE, 4},
        {ENFILE, 4},    {EACCES, 5},  {EPERM, 5},       {EEXIST, 5},       {EISDIR, 5},
        {ENOTEMPTY, 5}, {EBADF, 6},   {EXDEV, 17},      {EIO, 100},        {ENOSPC, 101},
        {EDQUOT, 101},  {EROFS, 150}, {ENOMEDIUM, 152}, {ESTALE, 152},     {EINVAL, 123},
        {ENXIO, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::dosErrorFromErrno(c.err), c.dos) << "errno " << c.err;
    }
}

TEST(DosError, UnknownErrnoIsAccessDenied) {
    // EPROTO is absent from the table, so it takes the fallback, errAccessDenied.
    EXPECT_EQ(platform::dosErrorFromErrno(EPROTO), platform::errAccessDenied);
}

}  // namespace
