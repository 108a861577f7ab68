// Round trip of render-sized messages through the real two-process link.
//
// The program starts itself a second time as the slave (the filter
// application's side), sends 8-bit A,R,G,B render requests of 1920x1080 and
// 3840x2160 and times each request until its reply has arrived. The slave
// does no render work (it answers from a reply buffer kept per frame size),
// so the times are the link's own overhead.
//
// It also compares the two ways of waiting on a mailbox counter: Boost's
// spin semaphore and the link's own counter (a futex on the same 4-byte
// word), for wake-up latency after a long wait and for CPU while idle.
//
//   link_roundtrip [frames-1080p] [frames-2160p]

#include "VRPC/Broker.h"
#include "VRPC/LinkTimes.h"
#include "VRPC/Messages.h"
#include "VRPC/Platform.h"
#include "VRPC/Pump.h"
#include "VRPC/RpcUtils.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/sync/spin/semaphore.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace VRPC = Selvo::VRPC;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double pos = p * static_cast<double>(v.size() - 1);
    const std::size_t i = static_cast<std::size_t>(pos);
    const double f = pos - static_cast<double>(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

// CPU time of every thread of a process, in nanoseconds resolution (the
// first field of each thread's schedstat), so that a short idle period is
// measured without the 10 ms granularity of the tick counters.
double cpu_seconds_of(pid_t pid, bool main_thread = true, bool other_threads = true)
{
    double total = 0;
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& e : std::filesystem::directory_iterator(tasks, ec)) {
        const bool is_main = e.path().filename() == std::to_string(pid);
        if ((is_main && !main_thread) || (!is_main && !other_threads))
            continue;
        std::ifstream f(e.path() / "schedstat");
        unsigned long long ns = 0;
        if (f >> ns)
            total += static_cast<double>(ns) / 1e9;
    }
    return total;
}

// Minor page faults of this process so far (field 10 of /proc/self/stat).
unsigned long long minor_faults_self()
{
    std::ifstream f("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t close = all.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::size_t pos = close + 2;
    for (int field = 3; field < 10; ++field) {
        pos = all.find(' ', pos);
        if (pos == std::string::npos)
            return 0;
        ++pos;
    }
    return std::strtoull(all.c_str() + pos, nullptr, 10);
}

double cpu_seconds_self()
{
    return cpu_seconds_of(getpid());
}

// ---------------------------------------------------------------------------
// Slave side

int run_peer(const std::string& basename)
{
    static std::vector<char> out;
    auto handler = [](VRPC::Message& m) {
        VRPC::Broker* b = VRPC::sbroker();
        if (!b)
            return;
        if (m.type == VRPC::M2S_Handshake) {
            VRPC::host_id = VRPC::decode_handshake_request(m.data(), m.length());
            const std::vector<char> me = VRPC::encode_handshake_reply(static_cast<std::uint64_t>(getpid()));
            b->send_message_async(VRPC::S2M_Handshake, m.reply_slot, me.data(), 8);
        } else if (m.type == VRPC::M2S_Quit) {
            b->send_message_async(VRPC::S2M_Quit, m.reply_slot, nullptr, 0);
            b->shutdown();
        } else if (m.type == VRPC::M2S_Render) {
            VRPC::RenderRequestView req{};
            if (!VRPC::validate_render_request(m.data(), m.length(), req))
                return;
            const std::size_t n = sizeof(VRPC::RenderReplyHeader) + req.pixel_bytes;
            if (out.size() != n)
                out.assign(n, 0);
            VRPC::write_render_reply_header(out.data(), 0);
            std::memcpy(out.data() + 8, req.pixels, std::min(req.stride, req.pixel_bytes));
            b->send_message_async(VRPC::S2M_Image, m.reply_slot, out.data(),
                                  static_cast<std::int64_t>(n));
        }
    };
    {
        std::lock_guard<std::mutex> lk(VRPC::smtx);
        VRPC::sbroker_ = new VRPC::Broker(basename, false, handler);
    }
    while (!VRPC::shutdown.load())
        std::this_thread::sleep_for(20ms);
    std::lock_guard<std::mutex> lk(VRPC::smtx);
    delete VRPC::sbroker_;
    VRPC::sbroker_ = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------
// Counter comparison: two processes over one shared page.

struct Shared {
    alignas(64) boost::interprocess::ipcdetail::spin_semaphore boost_sem{0};
    alignas(64) VRPC::MailboxCounter counter;
    alignas(64) std::atomic<std::int64_t> posted_ns{0};
    std::atomic<int> ready{0};
};

std::int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

struct WaitFigures {
    double median_ms;
    double p99_ms;
    double max_ms;
    double idle_cpu_percent;
};

// The child waits (deadline far away) on the counter; the parent posts it
// after `gap`, so the child has been waiting for a while, as a link's
// receiver does between frames. Returns the child's wake-up latencies.
template <class Wait, class Post>
WaitFigures measure_wake(Shared* sh, Wait wait, Post post, int samples, std::chrono::milliseconds gap)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        std::vector<double> lat;
        for (int i = 0; i < samples; ++i) {
            sh->ready = i + 1;
            wait();
            lat.push_back(static_cast<double>(now_ns() - sh->posted_ns.load()) / 1e6);
        }
        // Idle: a wait that nobody posts, for two seconds.
        const double c0 = cpu_seconds_self();
        const auto t0 = Clock::now();
        sh->ready = -1;
        wait();
        const double wall = ms_since(t0) / 1000.0;
        const double idle = (cpu_seconds_self() - c0) / wall * 100.0;
        WaitFigures f{percentile(lat, 0.5), percentile(lat, 0.99),
                      *std::max_element(lat.begin(), lat.end()), idle};
        if (write(pipefd[1], &f, sizeof f) != sizeof f)
            _exit(1);
        _exit(0);
    }
    close(pipefd[1]);
    for (int i = 0; i < samples; ++i) {
        while (sh->ready.load() != i + 1)
            std::this_thread::sleep_for(100us);
        std::this_thread::sleep_for(gap);
        sh->posted_ns = now_ns();
        post();
    }
    while (sh->ready.load() != -1)
        std::this_thread::sleep_for(100us);
    std::this_thread::sleep_for(2s);
    sh->posted_ns = now_ns();
    post();
    WaitFigures f{};
    if (read(pipefd[0], &f, sizeof f) != sizeof f)
        f = {};
    close(pipefd[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return f;
}

void compare_counters()
{
    void* mem = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return;
    Shared* sh = new (mem) Shared;
    sh->counter.init(0);

    std::printf("Mailbox counter wake-up after a wait of 50 ms (30 samples), and CPU of a 2 s idle wait:\n");
    const WaitFigures b = measure_wake(
        sh,
        [sh] {
            const auto deadline = boost::posix_time::microsec_clock::universal_time() +
                                  boost::posix_time::seconds(60);
            sh->boost_sem.timed_wait(deadline);
        },
        [sh] { sh->boost_sem.post(); }, 30, 50ms);
    std::printf("  Boost spin semaphore : median %.3f ms, p99 %.3f ms, max %.3f ms, idle %.2f %% of a core\n",
                b.median_ms, b.p99_ms, b.max_ms, b.idle_cpu_percent);
    const WaitFigures c = measure_wake(
        sh, [sh] { sh->counter.timedWait(Clock::now() + 60s); }, [sh] { sh->counter.post(); }, 30,
        50ms);
    std::printf("  link counter (futex) : median %.3f ms, p99 %.3f ms, max %.3f ms, idle %.2f %% of a core\n",
                c.median_ms, c.p99_ms, c.max_ms, c.idle_cpu_percent);
    sh->~Shared();
    munmap(mem, 4096);
}

// ---------------------------------------------------------------------------
// Master side

struct Link {
    std::unique_ptr<VRPC::Broker> broker;
    VRPC::ProcessHandle child = 0;
    double setup_ms = 0;
};

Link open_link(const std::string& self, const std::string& basename)
{
    Link l;
    const auto t0 = Clock::now();
    l.broker = std::make_unique<VRPC::Broker>(basename, true, VRPC::MessageHandler());
    l.child = VRPC::startProcessMaster(self, {"--peer", basename, VRPC::GetThunkLogPath()});
    const std::vector<char> me = VRPC::encode_handshake_request(static_cast<std::uint32_t>(getpid()));
    VRPC::Message r;
    l.broker->send_message_sync(VRPC::M2S_Handshake, 0, me.data(), 4, r,
                                VRPC::kHandshakeTimeoutSeconds);
    if (r.type != VRPC::S2M_Handshake) {
        std::fprintf(stderr, "handshake failed\n");
        std::exit(1);
    }
    l.setup_ms = ms_since(t0);
    return l;
}

void close_link(Link& l)
{
    l.broker->send_message_async(VRPC::M2S_Quit, 0, nullptr, 0);
    VRPC::waitProcessMaster(l.child, 5s);
    l.broker.reset();
    VRPC::freeProcessIdMaster(l.child);
}

bool round_trip(VRPC::Broker& b, const VRPC::RenderRequestHeader& hdr, const std::string& params,
                const std::vector<unsigned char>& pixels)
{
    const VRPC::Chunk parts[] = {
        {&hdr, sizeof hdr}, {params.data(), params.size()}, {pixels.data(), pixels.size()}};
    VRPC::Message r;
    b.send_message_sync_parts(VRPC::M2S_Render, 0, parts, 3, r, 0);
    VRPC::RenderReplyView v{};
    return VRPC::validate_render_reply(r.type, r.data(), r.length(), hdr, v) && v.status == 0 &&
           std::memcmp(v.pixels, pixels.data(), 16) == 0;
}

void run_size(const std::string& self, const std::string& dir, int w, int h, int frames)
{
    const std::string params =
        "param\n{\n    id 26\n    value 2\n}\nparam\n{\n    id 3\n    value 50\n}\n";
    VRPC::RenderRequestHeader hdr =
        VRPC::make_render_header(w, h, static_cast<std::int32_t>(params.size()));
    std::vector<unsigned char> pixels(VRPC::render_pixel_bytes(hdr));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 31 + 7);

    Link l = open_link(self, dir + "/link_" + std::to_string(w));
    auto t0 = Clock::now();
    if (!round_trip(*l.broker, hdr, params, pixels)) {
        std::fprintf(stderr, "first frame failed\n");
        std::exit(1);
    }
    const double first = ms_since(t0);

    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(frames));
    const unsigned long long faults0 = minor_faults_self();
    for (int i = 0; i < frames; ++i) {
        pixels[0] = static_cast<unsigned char>(i);
        t0 = Clock::now();
        if (!round_trip(*l.broker, hdr, params, pixels)) {
            std::fprintf(stderr, "frame %d failed\n", i);
            std::exit(1);
        }
        times.push_back(ms_since(t0));
    }
    const double faults =
        static_cast<double>(minor_faults_self() - faults0) / static_cast<double>(frames);
    const double mb = static_cast<double>(pixels.size()) / (1024.0 * 1024.0);
    std::printf("%dx%d (%.1f MiB per frame each way), %d frames:\n", w, h, mb, frames);
    std::printf("  link set-up + handshake %.2f ms, first frame %.2f ms\n", l.setup_ms, first);
    std::printf("  round trip: median %.2f ms, p90 %.2f ms, p99 %.2f ms, min %.2f ms, max %.2f ms\n",
                percentile(times, 0.5), percentile(times, 0.9), percentile(times, 0.99),
                percentile(times, 0.0), percentile(times, 1.0));
    std::printf("  host page faults per round trip: %.0f (a frame is %zu pages)\n", faults,
                pixels.size() / 4096);

    if (w == 1920) {
        // An idle link: both processes wait for messages for five seconds.
        const pid_t peer = static_cast<pid_t>(VRPC::processToNumberMaster(l.child));
        std::this_thread::sleep_for(1s); // let the last frame's buffers go first
        // The host's main thread sleeps here, so its figure is the link's
        // threads alone; the slave's main thread runs the filter
        // application's 20 ms loop, shown apart from its link threads.
        const double m0 = cpu_seconds_self();
        const double p0 = cpu_seconds_of(peer, false, true);
        const double q0 = cpu_seconds_of(peer, true, false);
        const auto i0 = Clock::now();
        std::this_thread::sleep_for(10s);
        const double wall = ms_since(i0) / 1000.0;
        std::printf("  idle link for %.1f s: host %.3f %% of a core, slave link threads %.3f %% of a core\n"
                    "  (the slave's 20 ms main loop, outside the link: %.3f %% of a core)\n",
                    wall, (cpu_seconds_self() - m0) / wall * 100.0,
                    (cpu_seconds_of(peer, false, true) - p0) / wall * 100.0,
                    (cpu_seconds_of(peer, true, false) - q0) / wall * 100.0);
    }
    close_link(l);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--peer") {
        VRPC::SetupLogFiles(argc >= 4 ? argv[3] : "", "");
        return run_peer(argv[2]);
    }
    const int frames_hd = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int frames_uhd = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;

    // The mailbox files go where the plug-ins put them: SELVO_RPC_DIR, else
    // TMP, else TEMP, else /tmp.
    std::string base = "/tmp";
    for (const char* var : {"SELVO_RPC_DIR", "TMP", "TEMP"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            base = v;
            break;
        }
    }
    std::string tmpl = base + "/velmora_bench_XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;
    std::printf("Mailbox folder: %s\n\n", base.c_str());
    VRPC::SetupLogFiles(dir + "/link.log", dir + "/app.log");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    compare_counters();
    std::printf("\nRender round trips through the link (no render work in the slave):\n");
    run_size(self, dir, 1920, 1080, frames_hd);
    run_size(self, dir, 3840, 2160, frames_uhd);
    std::printf("\nFull-frame copies per round trip: 4 (request into the mailbox, out of it in the\n"
                "slave, reply into the mailbox, out of it in the host; the reply is moved, not\n"
                "copied, to the waiting sender, and the request is written from its parts).\n");

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
