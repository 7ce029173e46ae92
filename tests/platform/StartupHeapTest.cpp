#include "platform/HugePages.h"
#include "platform/StartupHeap.h"

#include "OrvantaTest.h"
#include "ResidentMemory.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

std::uintptr_t heapTop()
{
    return reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

// The kernel's flags ("hg": huge pages asked for, "nh": refused) of every mapping that
// overlaps [begin, end).
std::vector<std::string> flagsOver(std::uintptr_t begin, std::uintptr_t end)
{
    std::vector<std::string> found;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool overlaps = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            overlaps = from < end && to > begin;
            continue;
        }
        if (overlaps && line.rfind("VmFlags:", 0) == 0)
            found.push_back(line.substr(8) + " ");
    }
    return found;
}

// How many of the pages of [begin, end) are resident.
std::size_t residentPages(std::uintptr_t begin, std::uintptr_t end)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    begin &= ~(page - 1);
    std::vector<unsigned char> resident((end - begin + page - 1) / page);
    if (::mincore(reinterpret_cast<void *>(begin), end - begin, resident.data()) != 0)
        return 0;
    return std::size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

bool kernelHasHugePages()
{
    return QFileInfo::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage"));
}

struct PolicyCase
{
    const char *name;
    const char *policy; // null: no such file
    bool asked;
};

class StartupHeapPolicyTest : public OrvantaTest, public ::testing::WithParamInterface<PolicyCase>
{
protected:
    // The policy file of the case, in the test home (absent for a case without one).
    QByteArray policyFile() const
    {
        const QByteArray path = QFile::encodeName(home() + QStringLiteral("/enabled"));
        if (GetParam().policy) {
            QFile file(QString::fromLocal8Bit(path));
            if (file.open(QIODevice::WriteOnly))
                file.write(GetParam().policy);
        }
        return path;
    }
};

// The heap grows by the reserve at once, without the reserve becoming resident; huge pages
// are asked for over it only where the kernel gives them to memory that asks, and the advice
// is taken back when the start is over.
TEST_P(StartupHeapPolicyTest, TheReserveIsAskedForHugePagesOnlyWhereTheyMustBeAskedFor)
{
    const PolicyCase &c = GetParam();
    if (c.asked && !kernelHasHugePages())
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    const QByteArray policy = policyFile();

    const std::uintptr_t before = heapTop();
    const long residentBefore = residentKiB();
    const StartupHeap::Span span = StartupHeap::prepare({32 * MiB, policy.constData(), 0});
    const std::uintptr_t after = heapTop();

    EXPECT_GE(after - before, 31 * MiB);
    EXPECT_LT(residentKiB() - residentBefore, long(8 * MiB / 1024));
    EXPECT_EQ(!span.empty(), c.asked);
    if (c.asked) {
        EXPECT_GE(span.begin, before);
        EXPECT_LE(span.end, after);
        EXPECT_GE(span.end - span.begin, 28 * MiB);
        const std::vector<std::string> flags = flagsOver(span.begin, span.end);
        ASSERT_FALSE(flags.empty());
        for (const std::string &f : flags)
            EXPECT_NE(f.find(" hg "), std::string::npos) << f;
    } else {
        for (const std::string &f : flagsOver(before, after))
            EXPECT_EQ(f.find(" hg "), std::string::npos) << f;
    }

    StartupHeap::settle();
    if (c.asked) {
        for (const std::string &f : flagsOver(span.begin, span.end)) {
            EXPECT_EQ(f.find(" hg "), std::string::npos) << f;
            EXPECT_NE(f.find(" nh "), std::string::npos) << f;
        }
    }
}

// A large block of its own: on huge-page boundaries, zeroed, writable, asked for huge pages
// only where they must be asked for, and gone once given back.
TEST_P(StartupHeapPolicyTest, ABlockOfHugePagesIsAskedForThemOnlyWhereTheyMustBeAskedFor)
{
    const PolicyCase &c = GetParam();
    if (c.asked && !kernelHasHugePages())
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    const QByteArray policy = policyFile();
    EXPECT_EQ(HugePages::mustBeAskedFor(policy.constData()), c.asked);

    const std::size_t bytes = 3 * MiB + 5;
    auto *block = static_cast<unsigned char *>(HugePages::map(bytes, policy.constData()));
    ASSERT_NE(block, nullptr);
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ(begin % HugePages::size, 0u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[bytes - 1], 0);
    std::memset(block, 0x5a, bytes);
    EXPECT_EQ(block[bytes - 1], 0x5a);
    // Its span is whole huge pages: 4 MiB here.
    const std::vector<std::string> flags = flagsOver(begin, begin + 4 * MiB);
    ASSERT_FALSE(flags.empty());
    for (const std::string &f : flags)
        EXPECT_EQ(f.find(" hg ") != std::string::npos, c.asked) << f;

    HugePages::unmap(block, bytes);
    EXPECT_TRUE(flagsOver(begin, begin + 4 * MiB).empty());
    EXPECT_EQ(HugePages::map(0, policy.constData()), nullptr);
}

// Memory the app has from elsewhere: only the whole huge pages inside the part given are asked
// for them, and only where they must be asked for; a part holding no whole huge page is left.
TEST_P(StartupHeapPolicyTest, APartOfABlockIsAskedForTheWholeHugePagesInsideIt)
{
    const PolicyCase &c = GetParam();
    if (c.asked && !kernelHasHugePages())
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    const QByteArray policy = policyFile();
    const QByteArray never = QFile::encodeName(home() + QStringLiteral("/never"));
    {
        QFile file(QString::fromLocal8Bit(never));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("always madvise [never]\n");
    }
    // 8 MiB on huge-page boundaries, asked for nothing.
    auto *block = static_cast<unsigned char *>(HugePages::map(8 * MiB, never.constData()));
    ASSERT_NE(block, nullptr);
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const auto asked = [&](std::size_t from, std::size_t to) {
        bool any = false;
        for (const std::string &f : flagsOver(begin + from, begin + to))
            any = any || f.find(" hg ") != std::string::npos;
        return any;
    };

    // From 1 MiB to just past 3 MiB: no whole huge page inside.
    EXPECT_TRUE(HugePages::advise(block + MiB, 2 * MiB + 4096, policy.constData()).empty());
    EXPECT_FALSE(asked(0, 8 * MiB));
    // From 1 MiB to 5 MiB + a page: the page from 2 MiB to 4 MiB only.
    const HugePages::Span span = HugePages::advise(block + MiB, 4 * MiB + 4096, policy.constData());
    EXPECT_EQ(span.begin, c.asked ? begin + 2 * MiB : 0u);
    EXPECT_EQ(span.end, c.asked ? begin + 4 * MiB : 0u);
    EXPECT_EQ(asked(2 * MiB, 4 * MiB), c.asked);
    EXPECT_FALSE(asked(0, 2 * MiB));
    EXPECT_FALSE(asked(4 * MiB, 8 * MiB));
    EXPECT_TRUE(HugePages::advise(nullptr, 4 * MiB, policy.constData()).empty());

    HugePages::unmap(block, 8 * MiB);
}

INSTANTIATE_TEST_SUITE_P(Policies, StartupHeapPolicyTest,
                         ::testing::Values(PolicyCase{"madvise", "always [madvise] never\n", true},
                                           PolicyCase{"always", "[always] madvise never\n", false},
                                           PolicyCase{"never", "always madvise [never]\n", false},
                                           PolicyCase{"unknown", nullptr, false}),
                         [](const ::testing::TestParamInfo<PolicyCase> &info) { return std::string(info.param.name); });

class StartupHeapTest : public OrvantaTest
{
};

// Blocks below half the reserve come from the heap, whose top is kept when they are freed; the
// C library still sizes its thresholds by the app's own large blocks, as it does by itself.
TEST_F(StartupHeapTest, LargeBlocksComeFromTheHeapAndTheThresholdsStillFollowTheAppsBlocks)
{
    StartupHeap::prepare({16 * MiB, "/nonexistent", 0});
    const std::uintptr_t top = heapTop();
    const auto inHeap = [](void *block) { return reinterpret_cast<std::uintptr_t>(block) < heapTop(); };

    // (volatile: the compiler would drop a block freed at once.)
    void *volatile medium = std::malloc(6 * MiB);
    std::memset(medium, 1, 6 * MiB);
    EXPECT_TRUE(inHeap(medium));
    std::free(medium);
    EXPECT_EQ(heapTop(), top);

    // Larger than what the top has free and than half the reserve: a mapping of its own.
    void *volatile large = std::malloc(24 * MiB);
    EXPECT_FALSE(inHeap(large));
    std::free(large);
    // Once it is freed, a block of its size comes from the heap.
    void *volatile again = std::malloc(24 * MiB);
    EXPECT_TRUE(inHeap(again));
    std::free(again);
}

// The reserve's pages below its first huge-page boundary come in at once, so that the heap's
// top does not fault them in one by one; past the boundary, nothing becomes resident.
TEST_F(StartupHeapTest, TheReservesPagesBelowItsFirstHugePageAreFaultedInAtOnce)
{
    const std::uintptr_t before = heapTop();
    StartupHeap::prepare({16 * MiB, "/nonexistent", 0});
    const std::uintptr_t after = heapTop();
    ASSERT_GT(after, before + 4 * MiB);

    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t boundary = (before + HugePages::size - 1) & ~std::uintptr_t(HugePages::size - 1);
    const std::uintptr_t head = (before + page - 1) & ~(page - 1);
    EXPECT_EQ(residentPages(head, boundary), (boundary - head) / page);
    EXPECT_LT(residentPages(boundary + page, boundary + 2 * MiB), std::size_t(16));
}

struct ArenaCase
{
    const char *name;
    std::size_t threadArena;
    bool faultedIn;
};

class StartupHeapArenaTest : public OrvantaTest, public ::testing::WithParamInterface<ArenaCase>
{
};

// The page faults a new thread takes to fill 4 MiB of small blocks. It keeps them: its arena,
// handed on when it ends, then has no room ready that would spare another thread the faults.
long faultsOfANewThreadFilling4MiB()
{
    long faults = -1;
    std::thread next([&] {
        rusage before{};
        ::getrusage(RUSAGE_THREAD, &before);
        constexpr std::size_t block = 1000;
        for (std::size_t filled = 0; filled < 4 * MiB; filled += block)
            std::memset(std::malloc(block), 1, block);
        rusage after{};
        ::getrusage(RUSAGE_THREAD, &after);
        faults = after.ru_minflt - before.ru_minflt;
    });
    next.join();
    return faults;
}

// The thread that starts once the arena is handed over finds its first megabytes faulted in:
// filling 4 MiB of small blocks costs it almost no page faults, where a thread making its arena
// as it goes faults in every page. (Without huge pages: the arena is faulted in page by page.)
TEST_P(StartupHeapArenaTest, TheNextThreadToAllocateFindsItsArenaFaultedIn)
{
    const ArenaCase &c = GetParam();
    StartupHeap::prepare({16 * MiB, "/nonexistent", c.threadArena});
    StartupHeap::awaitThreadArena();
    const long faults = faultsOfANewThreadFilling4MiB();
    StartupHeap::settle();

    const long pages = long(4 * MiB / ::sysconf(_SC_PAGESIZE));
    if (c.faultedIn)
        EXPECT_LT(faults, pages / 10) << faults << " faults";
    else
        EXPECT_GT(faults, pages / 2) << faults << " faults";
}

// A thread started before the hand-over (a display connection's event reader, made with the
// application object) makes an arena of its own: the arena still goes to the thread after.
TEST_F(StartupHeapTest, AThreadStartedBeforeTheHandOverLeavesTheArenaToTheNext)
{
    StartupHeap::prepare({16 * MiB, "/nonexistent", 8 * MiB});
    const long pages = long(4 * MiB / ::sysconf(_SC_PAGESIZE));
    const long before = faultsOfANewThreadFilling4MiB();
    StartupHeap::awaitThreadArena();
    const long next = faultsOfANewThreadFilling4MiB();
    StartupHeap::settle();

    EXPECT_GT(before, pages / 2) << before << " faults";
    EXPECT_LT(next, pages / 10) << next << " faults";
}

INSTANTIATE_TEST_SUITE_P(Arenas, StartupHeapArenaTest,
                         ::testing::Values(ArenaCase{"built", 8 * MiB, true}, ArenaCase{"none", 0, false}),
                         [](const ::testing::TestParamInfo<ArenaCase> &info) { return std::string(info.param.name); });

} // namespace
