#include <Platform/ProcStat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A process's name may hold spaces and parentheses; every field is read after its last ")",
// so such a name shifts nothing. A process that is gone reads as nothing.
TEST(ProcStat, ReadsEveryFieldWhateverTheNameHolds)
{
    ProcStat::Fields self;
    ASSERT_TRUE(ProcStat::read(0, self));
    EXPECT_EQ(self.state, 'R');
    EXPECT_EQ(self.parent, ::getppid());
    EXPECT_EQ(self.group, ::getpgrp());
    EXPECT_GT(self.startTicks, 0u);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_NAME, "x) (y z", 0, 0, 0);
        const char done = 1;
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1); // the child named itself and waits to be killed
    ::close(ready[0]);
    ProcStat::Fields named;
    const bool read = ProcStat::read(child, named);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(read);
    EXPECT_STREQ(named.name, "x) (y z");
    EXPECT_EQ(named.parent, ::getpid());
    EXPECT_EQ(named.group, ::getpgrp());
    EXPECT_GE(named.startTicks, self.startTicks);

    ProcStat::Fields gone;
    EXPECT_FALSE(ProcStat::read(child, gone));
}
