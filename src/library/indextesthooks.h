// The hooks the tests steer the index through: a limit on its pages (SQLite then answers
// SQLITE_FULL, a full disk whoever runs the tests) and a shorter wait for a write lock held by
// another program. They exist only in a build configured with -DSONVERA_TESTING=ON.
#pragma once

#ifndef SONVERA_TESTING
#error "library/indextesthooks.h belongs to builds configured with -DSONVERA_TESTING=ON"
#endif

namespace library {

// Every index opened from now on holds at most pages pages (0: no limit; SQLite keeps the
// limit at least at the size the index has, so 1 means no page more than it has).
void setIndexPageLimitForTests(int pages);
// Every index opened from now on waits ms for another program's write lock (0: the usual).
void setIndexBusyTimeoutForTests(int ms);

// How many times an index has been opened (Open) in this process.
int indexOpenCountForTests();

}  // namespace library
