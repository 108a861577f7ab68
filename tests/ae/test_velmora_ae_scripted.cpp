// VelmoraVideoAE with a scripted stand-in for the filter application: the
// effect's own share of every exchange (what it sends, how it reads what
// comes back) and the failures the real application does not produce on
// purpose.

#include "AeEffectSupport.h"

#include "../support/RunIsolated.h"

#include "VRPC/Messages.h"
#include "VRPC/ParamStr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

using namespace AeTest;
namespace VRPC = Selvo::VRPC;

namespace {

// Drives the effect against a scripted child process. Each test writes a script file, named by
// VELMORA_SCRIPT, that sets how the child describes its parameters and answers setup, render,
// change and update requests. The child writes each request it receives into the records folder,
// named by VELMORA_RECORD, and the tests read those records back to check the bytes the effect
// sent. ScriptedEffect gives every test its own folder, a default description with every entry
// kind, and the effect already loaded. MisbehavingChild sets timing bounds through SELVO_RPC_TIMES
// before it reloads the effect. ChildlessEffect loads a bundle whose filter application is
// missing.
const std::string kScripted = VELMORA_AE_SCRIPTED_BUNDLE;
const std::string kChildless = VELMORA_AE_CHILDLESS_BUNDLE;

// One recorded request: the message type, parsed from the record's file name, and the raw bytes of
// its payload, read from the file.
struct Record {
    int type;
    std::string payload;
};

// One description of every kind the effect reads.
const char kEveryKind[] = R"(param
{
    id 27
    name Preset
    supervise true
    type combobox
    values "Custom|First one|Second"
    value 2
}
param
{
    id 1
    name Group
    type startgroup
}
param
{
    id 4
    name Factor
    supervise true
    type slider
    def 5
    min 1
    max 9
    value 6
}
param
{
    id 5
    name Plain
    type slider
}
param
{
    id 6
    name Turn
    type angle
    def 45
    value 45
}
param
{
    id 7
    name Flag
    disabled true
    type checkbox
    def true
    value false
}
param
{
    id 8
    name Tint
    hidden true
    type color
    def 4278190335
    value 2164195328
}
param
{
    type endgroup
    id 10
}
param
{
    id 11
    name Reset
    type button
    caption "Reset all"
}
param
{
    id 12
    name "abcdefghijklmnopqrstuvwxyz0123é and more"
    type slider
}
)";

// Fixture with a per-test working folder under the sandbox: the script, the description files it
// names and the records folder all live there.
class ScriptedEffect : public EffectTest {
protected:
    // The folder is named after the test and wiped first, so no records from an earlier run mix
    // in. Both environment variables and the default script are in place before load(), so the
    // effect starts from a known description.
    void SetUp() override
    {
        EffectTest::SetUp();
        dir_ = Sandbox::instance().root() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/records");
        setenv("VELMORA_SCRIPT", (dir_ + "/script").c_str(), 1);
        setenv("VELMORA_RECORD", (dir_ + "/records").c_str(), 1);
        writeFile(dir_ + "/every", kEveryKind);
        script("describe=" + dir_ + "/every\n");
        load(kScripted);
    }

    // Each call replaces the whole script, so tests that change one key repeat the describe line
    // with it.
    void script(const std::string &text) { writeFile(dir_ + "/script", text); }
    // Writes a side file that a script line can name, and returns its full path for that purpose.
    std::string file(const std::string &name, const std::string &text)
    {
        writeFile(dir_ + "/" + name, text);
        return dir_ + "/" + name;
    }

    // Every request the child received, in order.
    std::vector<Record> records() const
    {
        // Records are sorted by file name. The number after the first '-' is taken as the type. A
        // name without '-' makes find return npos, and npos + 1 wraps to 0, so the whole name is
        // parsed.
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_ + "/records"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<Record> out;
        for (const auto &n : names)
            out.push_back(Record{std::atoi(n.c_str() + n.find('-') + 1), readFile(dir_ + "/records/" + n)});
        return out;
    }
    // Searches from the newest record backwards, so it finds the latest request of that type.
    Record last(int type) const
    {
        const auto all = records();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->type == type)
                return *it;
        // A non-fatal failure: the caller gets type 0 and an empty payload, and the test goes on.
        ADD_FAILURE() << "no request of type " << type;
        return Record{0, {}};
    }

    // ASSERT inside a void helper only returns from the helper, so a failed set-up still lets the
    // calling test run on.
    void setUpEffect()
    {
        ASSERT_EQ(host->globalSetup(), PF_Err_NONE) << host->lastMessage();
        ASSERT_EQ(host->paramsSetup(), PF_Err_NONE) << host->lastMessage();
    }

    std::string dir_;
};

// A change list as the filter application writes one.
using Entry = std::vector<std::pair<const char *, std::string>>;
// Builds one "param" child per entry and puts each key/value pair under it, in the same layout the
// effect reads from the filter application.
std::string changeList(const std::vector<Entry> &entries)
{
    VRPC::ptree t;
    for (const Entry &e : entries) {
        VRPC::ptree &c = t.add_child("param", VRPC::ptree());
        for (const auto &kv : e)
            c.put(kv.first, kv.second);
    }
    return VRPC::serialize(t);
}

// Keeps alpha and flips each colour channel, e.g. red 200 becomes 55; this is what the script's
// invert render paints.
PF_Pixel8 inverted(PF_Pixel8 p)
{
    return PF_Pixel8{p.alpha, static_cast<A_u_char>(255 - p.red), static_cast<A_u_char>(255 - p.green),
                     static_cast<A_u_char>(255 - p.blue)};
}

// The channels vary with x and y, so a pixel copied from the wrong place shows up. Red is 200 + x
// and wraps past 255 once x exceeds 55.
void fillFrame(World &w)
{
    w.fill([](int x, int y) {
        return PF_Pixel8{static_cast<A_u_char>(200 + x), static_cast<A_u_char>(x * 9), static_cast<A_u_char>(y * 13),
                         static_cast<A_u_char>(x + y)};
    });
}

// True only when every channel of every pixel is 0. The failure tests use it to show that nothing
// was written to the output.
bool allZero(const World &w)
{
    for (int y = 0; y < w.height(); ++y)
        for (int x = 0; x < w.width(); ++x) {
            const PF_Pixel8 p = w.pixel(x, y);
            if (p.alpha || p.red || p.green || p.blue)
                return false;
        }
    return true;
}

// ---------------------------------------------------------------------------

TEST_F(ScriptedEffect, EveryKindOfEntryBecomesItsHostParameter)
{
    // 11 parameters are the layer at index 0 plus the ten entries of kEveryKind, in description
    // order.
    setUpEffect();
    ASSERT_EQ(host->paramCount(), 11);
    EXPECT_EQ(host->declaredParamCount(), 11);

    // Index 1 is the first entry after the layer: the combo box with id 27.
    const HostParam combo = host->param(1);
    EXPECT_EQ(combo.def.param_type, PF_Param_POPUP);
    EXPECT_EQ(combo.id, 27);
    EXPECT_EQ(combo.names, "Custom|First one|Second");
    EXPECT_EQ(combo.def.u.pd.num_choices, 3) << "two '|' make three items";
    EXPECT_EQ(combo.def.u.pd.dephault, 1) << "a combo box without \"def\" defaults to item 1";
    EXPECT_EQ(combo.def.u.pd.value, 2);
    // supervise true becomes PF_ParamFlag_SUPERVISE and nothing else.
    EXPECT_EQ(combo.def.flags, PF_ParamFlag_SUPERVISE);

    EXPECT_EQ(host->param(2).def.param_type, PF_Param_GROUP_START);
    EXPECT_STREQ(host->param(2).def.name, "Group");

    const HostParam factor = host->param(3);
    EXPECT_EQ(factor.def.param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_EQ(factor.def.u.fs_d.value, 6.0);
    EXPECT_EQ(factor.def.u.fs_d.dephault, 5.0f);
    EXPECT_EQ(factor.def.u.fs_d.valid_min, 1.0f);
    EXPECT_EQ(factor.def.u.fs_d.slider_max, 9.0f);

    const HostParam plain = host->param(4);
    // Plain has no def, min, max or value, so the fallbacks show: 0 to 100, value 0, no flags.
    EXPECT_EQ(plain.def.u.fs_d.valid_min, 0.0f);
    EXPECT_EQ(plain.def.u.fs_d.valid_max, 100.0f) << "a slider without a range gets 0 to 100";
    EXPECT_EQ(plain.def.u.fs_d.value, 0.0);
    EXPECT_EQ(plain.def.flags, 0);

    const HostParam turn = host->param(5);
    EXPECT_EQ(turn.def.param_type, PF_Param_ANGLE);
    // Angles are 16.16 fixed point, so 45 becomes 45 << 16 = 2949120.
    EXPECT_EQ(turn.def.u.ad.value, 45 << 16);
    // The range is fixed at -180 to 180 degrees, and the description gives none.
    EXPECT_EQ(turn.def.u.ad.valid_min, -(180 << 16));
    EXPECT_EQ(turn.def.u.ad.valid_max, 180 << 16);

    const HostParam flag = host->param(6);
    EXPECT_EQ(flag.def.param_type, PF_Param_CHECKBOX);
    EXPECT_EQ(flag.def.u.bd.value, 0);
    EXPECT_EQ(flag.def.u.bd.dephault, 1);
    // disabled true becomes PF_PUI_DISABLED in ui_flags, not in flags.
    EXPECT_EQ(flag.def.ui_flags, PF_PUI_DISABLED);

    const HostParam tint = host->param(7);
    EXPECT_EQ(tint.def.param_type, PF_Param_COLOR);
    // Colours are packed as alpha, red, green, blue from the high byte down. 2164195328 is
    // 0x80FF0000, giving alpha 0x80, red 0xff and blue 0. The default 4278190335 is 0xFF0000FF,
    // giving alpha and blue 0xff.
    EXPECT_EQ(tint.def.u.cd.value.alpha, 0x80);
    EXPECT_EQ(tint.def.u.cd.value.red, 0xff);
    EXPECT_EQ(tint.def.u.cd.value.blue, 0);
    EXPECT_EQ(tint.def.u.cd.dephault.alpha, 0xff);
    EXPECT_EQ(tint.def.u.cd.dephault.blue, 0xff);
    EXPECT_EQ(tint.def.ui_flags, PF_PUI_INVISIBLE);

    EXPECT_EQ(host->param(8).def.param_type, PF_Param_GROUP_END);
    EXPECT_EQ(host->param(8).id, 10);

    const HostParam reset = host->param(9);
    EXPECT_EQ(reset.def.param_type, PF_Param_BUTTON);
    EXPECT_EQ(reset.names, "Reset all");
    // A button shows only its standard control and is supervised, although the entry sets neither.
    EXPECT_EQ(reset.def.ui_flags, PF_PUI_STD_CONTROL_ONLY);
    EXPECT_EQ(reset.def.flags, PF_ParamFlag_SUPERVISE);

    // 30 ASCII bytes come before the two-byte 'é'. Adding it would need bytes 31 and 32, past the
    // 31-byte limit, so the name stops at 30.
    EXPECT_STREQ(host->param(10).def.name, "abcdefghijklmnopqrstuvwxyz0123")
        << "cut to 31 bytes without splitting the two-byte character at the edge";
    // Every suite acquired during the test must also have been released.
    expectBalancedSuites();
}

TEST_F(ScriptedEffect, AnUnknownEntryTypeEndsTheSetUpWith516)
{
    // The first entry is valid and the second has the unknown type "spinner".
    script("describe=" +
           file("odd", "param\n{\n    id 4\n    type slider\n}\nparam\n{\n    id 5\n    type spinner\n}\n") + "\n");
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host->paramsSetup(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_NE(Sandbox::instance().linkLog().find("Unexpected parameter type: [spinner]"), std::string::npos);
    // Only the layer is declared; the slider read before the failure does not count.
    EXPECT_EQ(host->declaredParamCount(), 1) << "the counts are not set";
}

TEST_F(ScriptedEffect, AnEmptyDescriptionGivesNoParametersButNoDescriptionIsAnError)
{
    // An empty description yields only the layer, so both counts are 1.
    script("describe=" + file("empty", "") + "\n");
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
    EXPECT_EQ(host->paramCount(), 1);
    EXPECT_EQ(host->declaredParamCount(), 1);

    // The child ends instead of answering: the host is told, it does not
    // get an effect without controls.
    script("setup=exit\n");
    // A missing answer ends in PF_Interrupt_CANCEL with a displayed message, not in a set-up that
    // has no controls.
    EXPECT_EQ(host->paramsSetup(), PF_Interrupt_CANCEL);
    EXPECT_EQ(host->lastMessage(), "Exception caught: No answer from the filter application to M2S_ParamsSetup");
    EXPECT_TRUE(host->lastCommandOutFlags() & PF_OutFlag_DISPLAY_ERROR_MESSAGE);

    // The next command starts a new child.
    script("describe=" + dir_ + "/every\n");
    // The rewritten script gives the replacement child the full description again, so 11
    // parameters come back.
    ASSERT_EQ(host->paramsSetup(), PF_Err_NONE) << host->lastMessage();
    EXPECT_EQ(host->paramCount(), 11);
}

TEST_F(ScriptedEffect, ARenderRequestCarriesTheHostsValuesAndPackedRows)
{
    setUpEffect();
    // These host values must reach the render header unchanged.
    host->currentTime = 50;
    host->timeStep = 2;
    host->downsampleX = PF_RationalScale{1, 2};
    host->downsampleY = PF_RationalScale{1, 3};
    World in(7, 5, 12), out(7, 5, 8);
    fillFrame(in);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE) << host->lastMessage();

    const Record r = last(VRPC::M2S_Render);
    // 40 bytes is the fixed size of the header that is copied out below.
    ASSERT_GE(r.payload.size(), 40u);
    VRPC::RenderRequestHeader h;
    std::memcpy(&h, r.payload.data(), sizeof h);
    EXPECT_EQ(h.width, 7);
    EXPECT_EQ(h.height, 5);
    EXPECT_EQ(h.sample_x.num, 1);
    EXPECT_EQ(h.sample_x.den, 2u);
    EXPECT_EQ(h.sample_y.den, 3u);
    EXPECT_EQ(h.time, 50);
    EXPECT_EQ(h.time_step, 2);
    // p_count includes the layer, while the value list below has only the 10 other parameters.
    EXPECT_EQ(h.p_count, 11);
    EXPECT_EQ(h.bytes_per_channel, 1);
    EXPECT_EQ(h.reserved[0], 0);
    EXPECT_EQ(h.reserved[1], 0);
    // For 7x5 pixels at 4 bytes each, the rows take 140 bytes after the 40-byte header and the
    // parameter text. The input world has padding, but none of it is sent.
    ASSERT_EQ(r.payload.size(), 40u + h.prm_str_len + 7 * 5 * 4) << "header, text and packed rows, nothing else";

    // The value list: every parameter but the layer, by id.
    const VRPC::ptree values = VRPC::deserialize(r.payload.substr(40, h.prm_str_len));
    // The map is keyed by id, so the checks below do not depend on the order of entries in the
    // text.
    std::map<int, const VRPC::ptree *> byId;
    for (const auto &c : values)
        byId[VRPC::ParamStr::id_of(c.second)] = &c.second;
    EXPECT_EQ(values.size(), 10u);
    ASSERT_EQ(byId.count(4), 1u);
    EXPECT_EQ(byId[4]->get<double>("value"), 6.0);
    EXPECT_EQ(byId[4]->get<std::string>("type"), "slider");
    EXPECT_TRUE(byId[4]->get<bool>("supervise"));
    EXPECT_EQ(byId[27]->get<int>("value"), 2);
    EXPECT_EQ(byId[27]->get<std::string>("values"), "Custom|First one|Second");
    EXPECT_EQ(byId[6]->get<double>("value"), 45.0);
    EXPECT_FALSE(byId[7]->get<bool>("value"));
    EXPECT_TRUE(byId[7]->get<bool>("disabled"));
    // The colour goes out as the same packed integer that came in, not split into channels.
    EXPECT_EQ(byId[8]->get<unsigned>("value"), 2164195328u);
    EXPECT_TRUE(byId[8]->get<bool>("hidden"));
    EXPECT_EQ(byId[11]->get<std::string>("caption"), "Reset all");
    EXPECT_EQ(byId[10]->get<std::string>("type"), "endgroup");

    // Rows packed from the padded input, top row first.
    const auto *px = reinterpret_cast<const unsigned char *>(r.payload.data() + 40 + h.prm_str_len);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const PF_Pixel8 p = in.pixel(x, y);
            // The pixels are tightly packed, y * 7 + x pixels into the rows, in alpha, red, green,
            // blue byte order.
            const unsigned char *q = px + (y * 7 + x) * 4;
            ASSERT_TRUE(q[0] == p.alpha && q[1] == p.red && q[2] == p.green && q[3] == p.blue) << x << "," << y;
            const PF_Pixel8 o = out.pixel(x, y), want = inverted(p);
            // The scripted child paints the inverse, so the output proves the frame came back and
            // was unpacked in the same order.
            ASSERT_TRUE(o.alpha == want.alpha && o.red == want.red && o.green == want.green && o.blue == want.blue);
        }
    EXPECT_TRUE(out.guardsIntact());

    // A single-row frame: 9 pixels give exactly 36 bytes of pixel data.
    World row(9, 1, 4), rowOut(9, 1);
    fillFrame(row);
    ASSERT_EQ(host->render(row, rowOut), PF_Err_NONE);
    const Record r1 = last(VRPC::M2S_Render);
    std::memcpy(&h, r1.payload.data(), sizeof h);
    EXPECT_EQ(r1.payload.size(), 40u + h.prm_str_len + 9 * 4) << "a frame of height 1";
    expectBalancedSuites();
}

TEST_F(ScriptedEffect, AHostListLongerThanTheIdMapIsReadOnlyAsFarAsTheMapGoes)
{
    setUpEffect();
    // A second set-up that the host appends to its list instead of
    // replacing it: the host holds 11 + 3 parameters, the map 4.
    script("describe=" + file("three", "param\n{\n    id 4\n    type slider\n}\nparam\n{\n    id 5\n    type "
                                        "slider\n}\nparam\n{\n    id 6\n    type slider\n}\n") +
           "\n");
    // The command is sent directly, so the host appends the three new sliders to its list: the
    // layer, 10 old entries and 3 new ones give 14, while the effect's map holds the layer and 3.
    ASSERT_EQ(host->command(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    ASSERT_EQ(host->paramCount(), 14);
    World in(3, 2), out(3, 2);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE) << host->lastMessage();
    const Record r = last(VRPC::M2S_Render);
    VRPC::RenderRequestHeader h;
    std::memcpy(&h, r.payload.data(), sizeof h);
    EXPECT_EQ(h.p_count, 14);
    const VRPC::ptree values = VRPC::deserialize(r.payload.substr(40, h.prm_str_len));
    // Only indexes 1 to 3 are read, so the values that come back are the three new ids in map
    // order.
    ASSERT_EQ(values.size(), 3u) << "the layer is skipped and nothing beyond the map is read";
    std::vector<int> ids;
    for (const auto &c : values)
        ids.push_back(VRPC::ParamStr::id_of(c.second));
    EXPECT_EQ(ids, (std::vector<int>{4, 5, 6}));
}

TEST_F(ScriptedEffect, AFailedRenderStatusIsTheCommandsErrorAndTheOutputStaysUntouched)
{
    setUpEffect();
    // The host shows the reason with the error code.
    const struct {
        int status;
        const char *reason;
    } cases[] = {
        {4, "not enough memory for a 6x4 frame in the filter application"},
        {5, "the filter application failed a 6x4 frame (status 5)"},
        {512, "the filter application could not paint a 6x4 frame"},
        {516, "the filter application could not use the request for a 6x4 frame"},
    };
    // Statuses 4, 5, 512 and 516 come back unchanged as the command's error, each with its own
    // reason for the 6x4 frame.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // describe is repeated so that the script still describes the effect while it changes the
        // render answer.
        script("describe=" + dir_ + "/every\nrender=status:" + std::to_string(c.status) + "\n");
        World in(6, 4, 4), out(6, 4, 4);
        fillFrame(in);
        EXPECT_EQ(host->render(in, out), c.status);
        EXPECT_EQ(host->lastMessage(), std::string("Velmora Video did not paint this frame: ") + c.reason);
        EXPECT_TRUE(host->lastCommandOutFlags() & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
        // The output stays all zero, so a failed status writes no pixels.
        EXPECT_TRUE(allZero(out));
        EXPECT_TRUE(out.guardsIntact());
    }
}

// A painted frame that found no room in the mailbox folder: the command
// fails with the reason, not with a bare code.
TEST_F(ScriptedEffect, APaintedFrameWithoutRoomInTheMailboxFolderFailsWithItsReason)
{
    setUpEffect();
    script("render=status:513\n");
    World in(6, 4), out(6, 4);
    fillFrame(in);
    // Status 513 is not passed through as a code. It becomes an exception, and so
    // PF_Interrupt_CANCEL.
    EXPECT_EQ(host->render(in, out), PF_Interrupt_CANCEL);
    // rfind with position 0 is a prefix test. Only the start is fixed, because the folder path
    // comes from the sandbox.
    EXPECT_EQ(host->lastMessage().rfind("Exception caught: CmdRender(): the filter application found no room for "
                                        "the painted frame in the mailbox folder " +
                                            Sandbox::instance().rpcDir(),
                                        0),
              0u)
        << host->lastMessage();
    EXPECT_TRUE(allZero(out));
}

TEST_F(ScriptedEffect, AnIncompleteImageFailsTheCommand)
{
    setUpEffect();
    script("render=short\n");
    World in(6, 4), out(6, 4);
    fillFrame(in);
    EXPECT_EQ(host->render(in, out), PF_Interrupt_CANCEL);
    EXPECT_EQ(host->lastMessage(),
              "Exception caught: CmdRender(): the image from the filter application is incomplete");
    EXPECT_TRUE(allZero(out));
}

TEST_F(ScriptedEffect, AChildThatEndsMidRenderFailsTheCommandAndIsReplaced)
{
    setUpEffect();
    // The application id is set before the failure, so the replacement child's ParamsSetup must
    // carry Host_FXTC.
    host->applId = fourCC("FXTC");
    const std::vector<std::string> firstLink = Sandbox::instance().mailboxFiles();
    // A live link holds two files in the mailbox folder.
    EXPECT_EQ(firstLink.size(), 2u);
    script("render=exit\n");
    World in(8, 6), out(8, 6);
    fillFrame(in);
    EXPECT_EQ(host->render(in, out), PF_Interrupt_CANCEL);
    EXPECT_EQ(host->lastMessage(), "Exception caught: CmdRender(): its filter application VelmoraVideoMain ended "
                                   "while painting the frame (exit status 3)");
    EXPECT_TRUE(allZero(out));
    EXPECT_NE(Sandbox::instance().linkLog().find("has ended"), std::string::npos);

    // The rewritten script makes the replacement child invert again.
    script("describe=" + dir_ + "/every\nrender=invert\n");
    ASSERT_EQ(host->render(in, out), PF_Err_NONE) << host->lastMessage();
    EXPECT_EQ(out.pixel(3, 2).red, inverted(in.pixel(3, 2)).red);
    const std::vector<std::string> secondLink = Sandbox::instance().mailboxFiles();
    EXPECT_EQ(secondLink.size(), 2u) << "the dead link's files are gone";
    for (const auto &f : secondLink)
        EXPECT_EQ(std::count(firstLink.begin(), firstLink.end(), f), 0) << "a new link has a name of its own";
    // The new child heard the handshake, then the host kind, before the frame.
    const auto all = records();
    ASSERT_GE(all.size(), 3u);
    const std::size_t n = all.size();
    // The last three records are the replacement child's start-up and its frame, in that order.
    EXPECT_EQ(all[n - 3].type, VRPC::M2S_Handshake);
    EXPECT_EQ(all[n - 2].type, VRPC::M2S_ParamsSetup);
    std::int32_t kind = -1;
    ASSERT_TRUE(VRPC::decode_params_setup(all[n - 2].payload.data(), all[n - 2].payload.size(), kind));
    EXPECT_EQ(kind, VRPC::Host_FXTC);
    EXPECT_EQ(all[n - 1].type, VRPC::M2S_Render);
}

TEST_F(ScriptedEffect, ASmallerOutputWorldIsNeverOverrun)
{
    setUpEffect();
    // The output (6x4) is smaller than the input (10x8). Its guards show that no write went past
    // its edges, and its corners (0,0) and (5,3) are still painted.
    World in(10, 8), out(6, 4, 3);
    fillFrame(in);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE);
    EXPECT_TRUE(out.guardsIntact());
    EXPECT_EQ(out.pixel(5, 3).red, inverted(in.pixel(5, 3)).red);
    EXPECT_EQ(out.pixel(0, 0).green, inverted(in.pixel(0, 0)).green);
}

TEST_F(ScriptedEffect, DeepWorldsGetAClearError)
{
    setUpEffect();
    // The fourth argument makes both worlds deep. The effect refuses them before it sends anything
    // to the child.
    World in(4, 4, 0, true), out(4, 4, 0, true);
    EXPECT_EQ(host->render(in, out), PF_Interrupt_CANCEL);
    EXPECT_NE(host->lastMessage().find("16-bit worlds are not supported"), std::string::npos) << host->lastMessage();
    EXPECT_TRUE(out.guardsIntact());
    for (const auto &r : records())
        EXPECT_NE(r.type, VRPC::M2S_Render) << "nothing is sent for a deep world";
}

TEST_F(ScriptedEffect, ChangesAreWrittenByTypeAndFlagged)
{
    setUpEffect();
    script("describe=" + dir_ + "/every\nchange=" +
           file("changes", changeList({{{"id", "6"}, {"value", "45.00005"}},
                                            {{"id", "4"}, {"value", "6"}},
                                            {{"id", "5"}, {"force", "true"}, {"value", "0"}},
                                            {{"id", "7"}, {"value", "true"}},
                                            {{"id", "8"}, {"value", "16909060"}},
                                            {{"id", "27"}, {"value", "3"}},
                                            {{"id", "1"}, {"value", "5"}},
                                            {{"id", "11"}, {"value", "1"}},
                                            {{"id", "99"}, {"value", "1"}}})) + "\n");
    host->layerWidth = 640;
    host->layerHeight = 360;
    ASSERT_EQ(host->userChangedParam(1), PF_Err_NONE) << host->lastMessage();
    // Index 4 (id 5) is forced although unchanged; 6, 7 and 1 differ. The
    // angle is within 0.0001 and the slider at 6 only echoes its value.
    EXPECT_EQ(host->lastChangedParams(), (std::vector<int>{1, 4, 6, 7}));
    EXPECT_EQ(host->param(6).def.u.bd.value, 1);
    EXPECT_EQ(host->param(7).def.u.cd.value.alpha, 1);
    EXPECT_EQ(host->param(7).def.u.cd.value.red, 2);
    EXPECT_EQ(host->param(7).def.u.cd.value.green, 3);
    EXPECT_EQ(host->param(7).def.u.cd.value.blue, 4);
    EXPECT_EQ(host->param(1).def.u.pd.value, 3);
    // The angle is still exactly 45 << 16 because 45.00005 was within 0.0001 of it.
    EXPECT_EQ(host->param(5).def.u.ad.value, 45 << 16);

    // userChangedParam(1) is the combo box at index 1, so the request names id 27 and carries the
    // layer size set above.
    const Record r = last(VRPC::M2S_ParamChanged);
    VRPC::ParamChangedView view{};
    ASSERT_TRUE(VRPC::decode_param_changed(r.payload.data(), r.payload.size(), view));
    EXPECT_EQ(view.id, 27);
    EXPECT_EQ(view.width, 640);
    EXPECT_EQ(view.height, 360);
    EXPECT_EQ(VRPC::deserialize(view.values, view.values_len).size(), 10u);

    script("describe=" + dir_ + "/every\nchange=" +
           file("forced", changeList({{{"id", "6"}, {"force", "true"}, {"value", "45.00005"}}})) + "\n");
    ASSERT_EQ(host->userChangedParam(1), PF_Err_NONE);
    EXPECT_EQ(host->lastChangedParams(), std::vector<int>{5}) << "a forced angle is written";
    // With force, the value is written even though it is close: 45.00005f * 65536 comes to about
    // 2949123, against 2949120 for 45.
    EXPECT_EQ(host->param(5).def.u.ad.value, static_cast<A_long>(45.00005f * 65536.0));
}

TEST_F(ScriptedEffect, TheInterfaceUpdateCallsTheHostOnlyForFlagsThatChange)
{
    setUpEffect();
    script("describe=" + dir_ + "/every\nupdate=" +
           file("ui", changeList({{{"id", "7"}, {"disabled", "true"}},
                                       {{"id", "4"}, {"hidden", "true"}},
                                       {{"id", "8"}, {"hidden", "false"}, {"disabled", "true"}},
                                       {{"id", "1"}, {"hidden", "true"}, {"disabled", "true"}},
                                       {{"id", "42"}, {"hidden", "true"}}})) + "\n");
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE) << host->lastMessage();
    const auto calls = host->updateParamUICalls();
    ASSERT_EQ(calls.size(), 3u);
    // The calls follow the order of the list, with unchanged entries left out.
    EXPECT_EQ(calls[0].index, 3);
    EXPECT_EQ(calls[0].uiFlags, PF_PUI_INVISIBLE);
    EXPECT_EQ(calls[1].index, 7);
    EXPECT_EQ(calls[1].uiFlags, PF_PUI_DISABLED);
    EXPECT_EQ(calls[2].index, 2);
    EXPECT_EQ(calls[2].uiFlags, PF_PUI_DISABLED | PF_PUI_INVISIBLE);
    // The suite is acquired once for all three calls, not once per call.
    EXPECT_EQ(host->suiteUse().at("PF Param Utils Suite/3").acquired, 1);
    expectBalancedSuites();

    host->withheldSuites = {kPFParamUtilsSuite};
    script("describe=" + dir_ + "/every\nupdate=" + file("ui2", changeList({{{"id", "5"}, {"hidden", "true"}}})) +
           "\n");
    // Without the Param Utils suite the command ends with 516 rather than skipping the update.
    EXPECT_EQ(host->updateParamsUI(), PF_Err_BAD_CALLBACK_PARAM) << "a missing suite ends the command with 516";
}

TEST_F(ScriptedEffect, AChangedParameterIndexOutsideTheListIsRefused)
{
    setUpEffect();
    // 11 is one past the last index (0 to 10), so it is out of range like 99 and -1.
    for (const A_long index : {99, 11, -1}) {
        PF_UserChangedParamExtra extra{index};
        EXPECT_EQ(host->command(PF_Cmd_USER_CHANGED_PARAM, nullptr, nullptr, &extra), PF_Interrupt_CANCEL);
        EXPECT_NE(host->lastMessage().find("out of range"), std::string::npos) << host->lastMessage();
    }
    // A missing extra block is refused as well.
    EXPECT_EQ(host->command(PF_Cmd_USER_CHANGED_PARAM, nullptr, nullptr, nullptr), PF_Interrupt_CANCEL);
}

TEST_F(ScriptedEffect, AFailedHandshakeFailsSetUpAndLaterCommandsSayWhy)
{
    script("handshake=wrongtype\n");
    // The handshake failure shows as PF_Err_INTERNAL_STRUCT_DAMAGED, and the link is torn down.
    EXPECT_EQ(host->globalSetup(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_NE(Sandbox::instance().linkLog().find("Handshake failed"), std::string::npos);
    EXPECT_TRUE(eventually([] { return childProcesses().empty(); })) << "the link is torn down";
    World in(4, 4), out(4, 4);
    EXPECT_EQ(host->render(in, out), PF_Interrupt_CANCEL);
    // Later commands do not retry silently; they report the failed reconnection.
    EXPECT_EQ(host->lastMessage(), "Exception caught: Re-init connection failed");

    // After a set-down the next set-up tries again.
    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    script("describe=" + dir_ + "/every\n");
    EXPECT_EQ(host->globalSetup(), PF_Err_NONE) << host->lastMessage();
}

TEST_F(ScriptedEffect, TheHostKindComesFromTheApplicationIdInEitherByteOrder)
{
    // A single global set-up is enough. Each paramsSetup below sends its own ParamsSetup with the
    // kind taken from the current applId.
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    // Each four-character code is accepted as written and reversed, and anything unknown,
    // including 0, maps to Host_Other.
    const std::pair<A_long, std::int32_t> cases[] = {
        {fourCC("FXTC"), VRPC::Host_FXTC}, {fourCC("CTXF"), VRPC::Host_FXTC}, {fourCC("PrMr"), VRPC::Host_PrMr},
        {fourCC("rMrP"), VRPC::Host_PrMr}, {fourCC("OpFX"), VRPC::Host_OpFX}, {fourCC("XFpO"), VRPC::Host_OpFX},
        {fourCC("Othr"), VRPC::Host_Other}, {0, VRPC::Host_Other}};
    for (const auto &c : cases) {
        host->applId = c.first;
        ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
        const Record r = last(VRPC::M2S_ParamsSetup);
        std::int32_t kind = -1;
        ASSERT_TRUE(VRPC::decode_params_setup(r.payload.data(), r.payload.size(), kind));
        EXPECT_EQ(kind, c.second) << std::hex << c.first;
    }
}

TEST_F(ScriptedEffect, AnUnexpectedMessageFromTheChildIsShownToTheUser)
{
    // The child sends message id 300 unasked; the effect only logs it, so the set-up still
    // succeeds.
    script("describe=" + dir_ + "/every\nunexpected=300\n");
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    EXPECT_TRUE(eventually([] {
        return Sandbox::instance().linkLog().find("Unexpected message from slave, id: 300") != std::string::npos;
    }));
}

TEST_F(ScriptedEffect, ACommandBeforeAnySetUpConnectsFirst)
{
    World in(5, 3), out(5, 3);
    fillFrame(in);
    // No globalSetup is called first, so the render has to connect on its own.
    ASSERT_EQ(host->render(in, out), PF_Err_NONE) << host->lastMessage();
    EXPECT_EQ(out.pixel(4, 2).blue, inverted(in.pixel(4, 2)).blue);
    const auto all = records();
    ASSERT_GE(all.size(), 3u);
    // The first two requests are the handshake and the parameter set-up, both sent before the
    // frame.
    EXPECT_EQ(all[0].type, VRPC::M2S_Handshake);
    EXPECT_EQ(all[1].type, VRPC::M2S_ParamsSetup);
}

TEST_F(ScriptedEffect, SuitesAreAcquiredOnlyWhenUsedAndAlwaysReleased)
{
    setUpEffect();
    // The suite usage is reset so that the set-up's suites do not count toward the render.
    host->clearRecords();
    World in(4, 4), out(4, 4);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE);
    EXPECT_TRUE(host->suiteUse().empty()) << "a render uses no suite";
    host->withheldSuites = {kPFANSISuite};
    // About needs the ANSI suite; when it is withheld the command fails with 516.
    EXPECT_EQ(host->about(), PF_Err_BAD_CALLBACK_PARAM);
    host->withheldSuites.clear();
    ASSERT_EQ(host->about(), PF_Err_NONE);
    expectBalancedSuites();
}

// ---------------------------------------------------------------------------
// A stand-in that misbehaves: the host never hangs, crashes or floods.

class MisbehavingChild : public ScriptedEffect {
protected:
    // The variable is saved before the base set-up. An unset variable is saved as an empty string.
    void SetUp() override
    {
        saved_ = std::getenv("SELVO_RPC_TIMES") ? std::getenv("SELVO_RPC_TIMES") : "";
        ScriptedEffect::SetUp();
    }
    // The saved value is written back after the base tear-down, so an empty saved value leaves the
    // variable set to empty, not unset.
    void TearDown() override
    {
        ScriptedEffect::TearDown();
        setenv("SELVO_RPC_TIMES", saved_.c_str(), 1);
    }
    // The sandbox's bounds plus a reply bound (and a slot wait) of the
    // test's choosing; the effect reads them at its first command.
    void times(const std::string &reply, const std::string &slot = "60000")
    {
        // The bounds are read at the first command, so a test must call this before load() and the
        // first command for them to apply.
        setenv("SELVO_RPC_TIMES",
               ("poll=100,watchdog=200,child_exit=500,eraser=500,eraser_retry=20,quit=300,slot=" + slot +
                ",reply=" + reply)
                   .c_str(),
               1);
    }
    // Checks a painted pixel only on success, and returns the error so the caller can test for
    // failure.
    PF_Err renderFrame()
    {
        World in(6, 4), out(6, 4);
        fillFrame(in);
        const PF_Err err = host->render(in, out);
        if (err == PF_Err_NONE) {
            EXPECT_EQ(out.pixel(2, 1).red, inverted(in.pixel(2, 1)).red);
        }
        return err;
    }
    std::string saved_;
};

// A render the child never answers, answers with a token nobody sent,
// answers by setting a counter out of range, or leaves by dying while its
// mailbox header names another process: the command fails within the
// bound (at once but for the silent child) with the reason (how the child
// ended, when it ended by itself), and the next command gets a new child
// that paints.
TEST_F(MisbehavingChild, ARenderThatGoesWrongFailsAndTheNextCommandStartsANewChild)
{
    // script is added after the describe line. replyBound is the reply bound in ms. logged must
    // appear in the newest link log. reason is the message after "Exception caught: CmdRender():
    // ".
    struct Case {
        const char *script;
        const char *replyBound;
        const char *logged;
        const char *reason;
    };
    // The three cases where the link fails share this reason; only a child that exits by itself
    // gets its exit status.
    const char *const down = "the link to its filter application VelmoraVideoMain went down before the frame was painted";
    for (const Case &c :
         {Case{"render=silent\n", "500", "no reply within 500 ms, msg 5", down},
          Case{"render=badtoken\n", "60000", "reply with unknown token", down},
          Case{"render=counter\n", "60000", "Pump: counter s_full out of range", down},
          Case{"pid=other\nrender=exit\n", "60000", "has ended",
               "its filter application VelmoraVideoMain ended while painting the frame (exit status 3)"}}) {
        SCOPED_TRACE(c.script);
        // The order matters: set down, drop the host, set the bounds, then reload, so each case
        // reads its own bounds at its first command.
        host->globalSetdown();
        host.reset();
        times(c.replyBound);
        load(kScripted);
        script("describe=" + dir_ + "/every\n" + c.script);
        setUpEffect();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(renderFrame(), PF_Interrupt_CANCEL);
        // The bound is 30 s, well below the 60000 ms slot wait, so the failure does not wait out
        // the slot.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
        EXPECT_EQ(host->lastMessage(), std::string("Exception caught: CmdRender(): ") + c.reason);
        const std::string log = Sandbox::instance().newestLinkLog();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log.substr(0, 4000);
        // A failing link must not write more than 400 lines to its log.
        EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 400) << "no flood of lines";

        // Without the faulty key, the next render gets a new child, and that child must paint.
        script("describe=" + dir_ + "/every\n");
        EXPECT_EQ(renderFrame(), PF_Err_NONE) << host->lastMessage();
    }
}

// The child holds the request slot when the host quits: the set-down sends
// its quit within a short bound and ends the child, instead of waiting out
// the slot wait of a minute.
TEST_F(MisbehavingChild, SetDownWhileTheChildHoldsTheSlotEndsItSoon)
{
    // The effect is reloaded so that the bounds below, including quit=300, apply.
    host->globalSetdown();
    host.reset();
    times("60000");
    load(kScripted);
    // hold makes the child keep the request slot after set-up, so the set-down cannot get its quit
    // through the usual way.
    script("describe=" + dir_ + "/every\nsetup=hold\n");
    setUpEffect();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(host->globalSetdown(), PF_Err_NONE);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    EXPECT_TRUE(eventually([] { return childProcesses().empty(); }));
    // The writer gives up on the slot after the 300 ms quit bound instead of the 60000 ms slot
    // wait.
    EXPECT_NE(Sandbox::instance().newestLinkLog().find("Writer: no free slot within 300 ms"), std::string::npos);
}

// Unloading the effect while the child floods the host with messages nobody
// asked for, and unloading it after a set-down that left a mailbox it could
// not remove: either way the unload returns, nothing of the effect runs on,
// and the host process goes on living.
TEST_F(MisbehavingChild, UnloadingNeverFreezesOrCrashesTheHost)
{
    // The shared host is dropped, so each case below builds its own host inside the isolated run.
    host->globalSetdown();
    host.reset();
    times("60000");
    struct Case {
        const char *script;
        bool setDown;
    };
    // A flood with no set-down, a flood after a set-down, and a mailbox left as a folder after a
    // set-down.
    for (const Case &c : {Case{"flood=300\n", false}, Case{"flood=300\n", true}, Case{"mailbox=folder\n", true}}) {
        SCOPED_TRACE(c.script);
        script("describe=" + dir_ + "/every\n" + c.script);
        // The lambda runs isolated with a 30 s limit. Return 1 means the set-up failed, 2 means
        // the unload reported the effect still present, and 0 means the host came through.
        const TestSupport::IsolatedOutcome out = TestSupport::runIsolated(
            [&] {
                Host h(kScripted);
                if (h.globalSetup() != PF_Err_NONE)
                    return 1;
                // The child gets 300 ms to start flooding before the set-down or unload.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (c.setDown)
                    h.globalSetdown();
                const bool gone = h.unload();
                // Longer than the eraser's whole retry time: a host goes on
                // after an unload.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                return gone ? 0 : 2;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(out.ok()) << out.describe();
        // Mailbox files left by a case are removed, so the next case starts with an empty folder.
        for (const auto &f : Sandbox::instance().mailboxFiles())
            fs::remove_all(Sandbox::instance().rpcDir() + "/" + f);
    }
}

// ---------------------------------------------------------------------------

class ChildlessEffect : public EffectTest {
protected:
    // This bundle lacks the filter application, so every command that needs a child fails.
    void SetUp() override
    {
        EffectTest::SetUp();
        load(kChildless);
    }
};

TEST_F(ChildlessEffect, AMissingFilterApplicationIsReportedWithItsPath)
{
    EXPECT_EQ(host->globalSetup(), PF_Interrupt_CANCEL);
    const std::string msg = host->lastMessage();
    EXPECT_EQ(msg.rfind("Exception caught: Main module '", 0), 0u) << msg;
    // 255 characters plus the terminating zero fill a 256-byte buffer.
    EXPECT_EQ(msg.size(), 255u) << "a long text is cut to the host's buffer with its terminating zero";
    EXPECT_TRUE(host->lastCommandOutFlags() & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    const std::string full = "Main module '" + kChildless +
                             "/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64/VelmoraVideoMain' "
                             "not found!";
    // "Exception caught: " is 18 characters, so the full message is over 300 and is surely cut in
    // the host's message.
    EXPECT_GT(full.size() + 18, 300u);
    EXPECT_NE(Sandbox::instance().linkLog().find("Exception caught: " + full), std::string::npos)
        << "the link log keeps the whole text";

    World in(4, 4), out(4, 4);
    EXPECT_EQ(host->render(in, out), PF_Interrupt_CANCEL) << "every command tries again and fails the same way";
    EXPECT_EQ(host->lastMessage().rfind("Exception caught: Main module '", 0), 0u);
    // When starting the child fails, no mailbox files are left behind.
    EXPECT_TRUE(Sandbox::instance().mailboxFiles().empty()) << "no link is left without a child";
}

} // namespace
