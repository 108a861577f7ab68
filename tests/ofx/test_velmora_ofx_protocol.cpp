// VelmoraVideoOFX against a stand-in filter application that records every
// request and answers as each test asks: what the plug-in sends (parameter
// set-up, value lists, render headers and rows, change requests), and how it
// treats descriptions, change lists and render replies of every kind.
#include "VelmoraOfxSupport.h"

#include "../support/RunIsolated.h"

#include <algorithm>
#include <cmath>

using namespace VelmoraOfxTest;

namespace {

// Every parameter kind of the description format, listed out of id order.
const char *kDescription = R"(param
{
    id 27
    name "Preset"
    type combobox
    def 9
    values "Custom|A|B"
    supervise true
}
param
{
    id 1
    name "Group one"
    type startgroup
}
param
{
    id 2
    name "Amount"
    type slider
    def 25
    min 5
    max 50
    supervise true
}
param
{
    id 3
    name "Plain"
    type slider
    def 7
}
param
{
    id 4
    name "Turn"
    type angle
    def 30
    min 0
    max 10
}
param
{
    id 5
    type endgroup
}
param
{
    id 6
    name "Flag"
    type checkbox
    def true
    supervise true
}
param
{
    id 7
    name "Tint"
    type color
    def 16711680
    supervise true
}
param
{
    id 8
    name "Reset"
    type button
    caption "Do it"
}
param
{
    id 9
    name "Odd"
    type wobble
}
param
{
    id 10
    name "First"
    type combobox
    def 1
    values "Custom|A|B"
}
param
{
    id 11
    name "Zero"
    type combobox
    def 0
    values "a|b|"
}
param
{
    id 12
    name "Empty"
    type combobox
    def 3
    values ""
    supervise true
    disabled true
}
)";

struct JournalLine {
    std::string kind;
    std::string text;
    std::string field(const std::string &key) const
    {
        const std::string k = " " + key + "=";
        const auto at = text.find(k);
        if (at == std::string::npos)
            return "";
        const auto start = at + k.size();
        if (key == "text")
            return text.substr(start);
        return text.substr(start, text.find(' ', start) - start);
    }
};

class VelmoraOfxProtocol : public PluginTest {
protected:
    void SetUp() override
    {
        journalPath = box.dir + "/journal.txt";
        paramsPath = box.dir + "/params.txt";
        changesPath = box.dir + "/changes.txt";
        writeFile(paramsPath, kDescription);
        writeFile(changesPath, "");
        setenv("VELMORA_FAKE_JOURNAL", journalPath.c_str(), 1);
        setenv("VELMORA_FAKE_PARAMS", paramsPath.c_str(), 1);
        setenv("VELMORA_FAKE_CHANGES", changesPath.c_str(), 1);
        setenv("VELMORA_FAKE_MODE", "ok", 1);
        bundle = box.makeBundle("fake", VELMORA_FAKE_APP);
    }

    std::vector<JournalLine> journal() const
    {
        std::vector<JournalLine> lines;
        std::istringstream in(readFile(journalPath));
        std::string l;
        while (std::getline(in, l)) {
            JournalLine j;
            j.kind = l.substr(0, l.find(' '));
            j.text = l;
            lines.push_back(j);
        }
        return lines;
    }
    std::vector<JournalLine> journalOf(const std::string &kind) const
    {
        std::vector<JournalLine> v;
        for (const auto &j : journal())
            if (j.kind == kind)
                v.push_back(j);
        return v;
    }
    // The ids of the change requests sent so far.
    std::vector<int> changedIds() const
    {
        std::vector<int> ids;
        for (const auto &j : journalOf("changed"))
            ids.push_back(std::stoi(j.field("id")));
        return ids;
    }

    // M2S_Quit requests the plug-in wrote, from its link log.
    int quitsSent() const { return box.requestsSent("async", 2); }

    std::string journalPath, paramsPath, changesPath, bundle;
};

std::shared_ptr<ImageBuffer> ramp(Depth d, Components c, OfxRectI b, RowLayout l)
{
    ImageDesc desc;
    desc.depth = d;
    desc.components = c;
    desc.bounds = b;
    desc.layout = l;
    auto img = makeImage(desc);
    img->fill([&](int x, int y, int comp) {
        const int v = (x * 13 + y * 29 + comp * 71) & 255;
        return d == Depth::Byte ? v : d == Depth::Short ? v * 257.0 : double(float(v) / 255.0f);
    });
    return img;
}

// ---- Load ------------------------------------------------------------------------------

TEST_F(VelmoraOfxProtocol, ASilentFilterApplicationFailsTheLoadForGood)
{
    setenv("VELMORA_FAKE_MODE", "nohandshake", 1);
    openPlugin(bundle);
    EXPECT_EQ(plugin->load(), kOfxStatFailed);
    EXPECT_TRUE(childProcesses().empty());
    EXPECT_TRUE(filesIn(box.rpcDir).empty());
    EXPECT_EQ(plugin->load(), kOfxStatFailed);
    EXPECT_EQ(journalOf("start").size(), 1u) << "the start is never repeated";
}

TEST_F(VelmoraOfxProtocol, LoadHandshakesOnceAndOnlyTheLibrarysEndSaysQuit)
{
    setenv("SELVO_RPC_LOG", "1", 1); // the plug-in's debug lines show what it sends
    start(bundle);
    EXPECT_EQ(plugin->load(), kOfxStatOK);
    EXPECT_EQ(journalOf("handshake").size(), 1u);
    EXPECT_EQ(plugin->unload(), kOfxStatOK);
    EXPECT_EQ(quitsSent(), 0) << "the unload action does nothing";
    closePlugin();
    unsetenv("SELVO_RPC_LOG");
    EXPECT_EQ(quitsSent(), 1) << readFile(box.stateDir + "/SELVO/Logs/SelvoRPC_1.log");
    EXPECT_TRUE(childProcesses().empty());
}

TEST_F(VelmoraOfxProtocol, AFailedLoadTearsItsLinkDownAndTheLibrarysEndSendsNothing)
{
    setenv("SELVO_RPC_LOG", "1", 1);
    setenv("VELMORA_FAKE_MODE", "nohandshake", 1);
    openPlugin(bundle);
    EXPECT_EQ(plugin->load(), kOfxStatFailed);
    const int atFailure = quitsSent();
    EXPECT_LE(atFailure, 1);
    closePlugin();
    unsetenv("SELVO_RPC_LOG");
    EXPECT_EQ(quitsSent(), atFailure);
}

// ---- Parameter definitions ---------------------------------------------------------------

TEST_F(VelmoraOfxProtocol, TheDescriptionBecomesHostParametersInIdOrder)
{
    start(bundle);
    ASSERT_EQ(plugin->describeInContext(kOfxImageEffectContextGeneral), kOfxStatOK);
    const auto setups = journalOf("paramssetup");
    ASSERT_EQ(setups.size(), 1u) << "the description is asked for once";
    EXPECT_EQ(setups[0].field("kind"), "3");
    EXPECT_EQ(setups[0].field("len"), "4");

    for (const char *context : {kFilter, kOfxImageEffectContextGeneral}) {
        SCOPED_TRACE(context);
        Effect &ctx = *plugin->contextDescriptor(context);
        std::vector<std::string> names;
        for (const auto &p : ctx.params())
            names.push_back(p->name());
        EXPECT_EQ(names, (std::vector<std::string>{"about", "P_1", "P_2", "P_3", "P_4", "P_6", "P_7", "P_8", "P_10",
                                                   "P_11", "P_12", "P_27"}));
        auto parent = [&](const char *n) { return ctx.param(n).props().getString(kOfxParamPropParent); };
        EXPECT_EQ(parent("P_1"), "");
        for (const char *n : {"P_2", "P_3", "P_4"})
            EXPECT_EQ(parent(n), "P_1") << n;
        for (const char *n : {"P_6", "P_7", "P_8", "P_27"})
            EXPECT_EQ(parent(n), "") << n;

        PropertySet &amount = ctx.param("P_2").props();
        EXPECT_EQ(amount.getString(kOfxPropLabel), "Amount");
        EXPECT_EQ(amount.getDouble(kOfxParamPropDefault), 25.0);
        EXPECT_EQ(amount.getDouble(kOfxParamPropMin), 5.0);
        EXPECT_EQ(amount.getDouble(kOfxParamPropDisplayMax), 50.0);
        PropertySet &plain = ctx.param("P_3").props();
        EXPECT_EQ(plain.getDouble(kOfxParamPropMin), 0.0);
        EXPECT_EQ(plain.getDouble(kOfxParamPropMax), 100.0);
        PropertySet &turn = ctx.param("P_4").props();
        EXPECT_EQ(turn.getString(kOfxParamPropDoubleType), kOfxParamDoubleTypeAngle);
        EXPECT_EQ(turn.getDouble(kOfxParamPropMin), -180.0);
        EXPECT_EQ(turn.getDouble(kOfxParamPropMax), 180.0);
        EXPECT_EQ(turn.getDouble(kOfxParamPropDisplayMin), -180.0);
        EXPECT_EQ(turn.getDouble(kOfxParamPropDefault), 30.0);
        EXPECT_EQ(ctx.param("P_6").kind(), ParamKind::Boolean);
        EXPECT_EQ(ctx.param("P_6").props().getInt(kOfxParamPropDefault), 1);
        EXPECT_EQ(ctx.param("P_7").kind(), ParamKind::RGB);
        EXPECT_EQ(ctx.param("P_7").props().doubles(kOfxParamPropDefault), (std::vector<double>{1.0, 0.0, 0.0}));
        EXPECT_EQ(ctx.param("P_8").kind(), ParamKind::PushButton);
        EXPECT_EQ(ctx.param("P_8").props().getString(kOfxPropLabel), "Do it");

        struct Choice {
            const char *name;
            std::vector<std::string> items;
            int def;
        };
        for (const Choice &c : {Choice{"P_27", {"Custom", "A", "B"}, 2}, Choice{"P_10", {"Custom", "A", "B"}, 0},
                                Choice{"P_11", {"a", "b", ""}, 0}, Choice{"P_12", {""}, 0}}) {
            EXPECT_EQ(ctx.param(c.name).props().strings(kOfxParamPropChoiceOption), c.items) << c.name;
            EXPECT_EQ(ctx.param(c.name).props().getInt(kOfxParamPropDefault), c.def) << c.name;
        }
        for (const char *n : {"P_2", "P_3", "P_4", "P_6", "P_7", "P_10", "P_11", "P_12", "P_27"})
            EXPECT_EQ(ctx.param(n).props().getInt(kOfxParamPropPluginMayWrite), 1) << n;
    }

    Instance &inst = instance();
    EXPECT_EQ(inst.param("P_12").props().getInt(kOfxParamPropEnabled), 0) << "described disabled";
    EXPECT_EQ(inst.param("P_2").props().getInt(kOfxParamPropEnabled), 1);
}

TEST_F(VelmoraOfxProtocol, AnEmptyDescriptionLeavesOnlyTheAboutButtonAndNoRender)
{
    writeFile(paramsPath, "");
    start(bundle);
    Effect &ctx = *plugin->contextDescriptor(kFilter);
    ASSERT_EQ(ctx.params().size(), 1u);
    EXPECT_EQ(ctx.params()[0]->name(), "about");
    Instance &inst = instance();
    const OfxRectI b{0, 0, 8, 6};
    inst.clip("Source").setImage(ramp(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
    auto out = ramp(Depth::Byte, Components::RGBA, b, RowLayout::Packed);
    inst.clip("Output").setImage(out);
    EXPECT_EQ(inst.render(0, b), kOfxStatFailed) << "no painting with no settings";
    EXPECT_TRUE(journalOf("render").empty());
    EXPECT_EQ(host->outstandingImages(), 0);
}

// ---- Render requests and replies -------------------------------------------------------------

TEST_F(VelmoraOfxProtocol, TheRenderRequestCarriesHeaderValuesAndRowsTopFirst)
{
    start(bundle);
    Instance &inst = instance();
    inst.param("P_7").setValue({0.5, 0.25, 1.0});
    inst.param("P_6").setValue({0});
    inst.param("P_27").setValue({0});
    inst.param("P_2").setKey(0, {10});
    inst.param("P_2").setKey(20, {30});
    inst.time = 20; // the host's current time: P_2 is 30 now

    const OfxRectI b{-10, -10, 14, 6};
    inst.clip("Source").setImage(ramp(Depth::Byte, Components::RGB, b, RowLayout::Negative));
    auto out = ramp(Depth::Short, Components::RGBA, b, RowLayout::Padded);
    inst.clip("Output").setImage(out);
    ASSERT_EQ(inst.render(12.75, b), kOfxStatOK);
    ASSERT_EQ(inst.render(-3.5, b), kOfxStatOK);

    const auto renders = journalOf("render");
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_EQ(renders[0].field("time"), "12");
    EXPECT_EQ(renders[1].field("time"), "-3");
    for (const auto &r : renders) {
        EXPECT_EQ(r.field("w"), "24");
        EXPECT_EQ(r.field("h"), "16");
        EXPECT_EQ(r.field("bpc"), "1");
        EXPECT_EQ(r.field("step"), "1");
        EXPECT_EQ(r.field("sx"), "1/1");
        const std::string text = r.field("text");
        EXPECT_EQ(std::stoul(r.field("len")), 40 + text.size() - std::count(text.begin(), text.end(), '\\') +
                                                  24u * 16u * 4u)
            << "header, text and rows, nothing else";
        // The top row comes first: the host's row y2 - 1, opaque.
        const int x = -10, y = 5;
        EXPECT_EQ(r.field("first"), "255," + std::to_string((x * 13 + y * 29) & 255) + "," +
                                        std::to_string((x * 13 + y * 29 + 71) & 255) + "," +
                                        std::to_string((x * 13 + y * 29 + 142) & 255));
        EXPECT_NE(text.find("id 7\\n    value 4286595327"), std::string::npos) << text;
        EXPECT_NE(text.find("id 6\\n    value false"), std::string::npos) << text;
        EXPECT_NE(text.find("id 27\\n    value 1"), std::string::npos) << text;
        EXPECT_EQ(text.find("id 8"), std::string::npos) << "buttons carry no value";
        EXPECT_EQ(text.find("id 9"), std::string::npos) << "unknown kinds carry no value";
        EXPECT_EQ(text.find("name"), std::string::npos) << "values only";
    }
    EXPECT_NE(renders[0].field("text").find("id 2\\n    value 22.75"), std::string::npos) << "the value at 12.75";
    EXPECT_NE(renders[1].field("text").find("id 2\\n    value 30"), std::string::npos)
        << "a negative time takes the current value";

    // The stand-in answers the colours inverted; the RGB source's alpha is
    // sent as 255 and comes back as 255.
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out->get(x, y, c), (255 - ((x * 13 + y * 29 + c * 71) & 255)) * 257.0) << x << "," << y;
            ASSERT_EQ(out->get(x, y, 3), 65535.0);
        }
}

TEST_F(VelmoraOfxProtocol, ShortWrongOrFailedRepliesFailTheRenderAndWriteNothing)
{
    for (const char *mode : {"short", "wrongtype", "status"}) {
        SCOPED_TRACE(mode);
        setenv("VELMORA_FAKE_MODE", mode, 1);
        start(bundle);
        Instance &inst = instance();
        const OfxRectI b{0, 0, 12, 9};
        inst.clip("Source").setImage(ramp(Depth::Float, Components::RGBA, b, RowLayout::Packed));
        ImageDesc desc;
        desc.depth = Depth::Float;
        desc.bounds = b;
        auto out = makeImage(desc);
        out->fillConstant(0.75);
        inst.clip("Output").setImage(out);
        EXPECT_EQ(inst.render(0, b), kOfxStatFailed);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(out->get(x, y, 0), 0.75f);
        EXPECT_EQ(host->outstandingImages(), 0);
        closePlugin();
        EXPECT_TRUE(childProcesses().empty());
    }
}

// A frame the filter application could not paint or could not send back is
// answered with the status header alone: the render fails with the status's
// meaning, the user is told why, and the output is left as it was.
TEST_F(VelmoraOfxProtocol, AStatusAloneFailsTheRenderWithItsReason)
{
    const struct {
        const char *mode;
        OfxStatus status;
        std::string told;
    } cases[] = {
        {"nomemory", kOfxStatErrMemory,
         "Velmora Video did not paint this frame: not enough memory for a 12x9 frame in the filter application"},
        {"noroom", kOfxStatFailed,
         "Velmora Video did not paint this frame: the filter application found no room for the painted frame in "
         "the mailbox folder " +
             box.rpcDir + "; SELVO_RPC_DIR chooses another folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        setenv("VELMORA_FAKE_MODE", c.mode, 1);
        start(bundle);
        Instance &inst = instance();
        const OfxRectI b{0, 0, 12, 9};
        inst.clip("Source").setImage(ramp(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
        ImageDesc desc;
        desc.bounds = b;
        auto out = makeImage(desc);
        out->fillConstant(7);
        inst.clip("Output").setImage(out);
        EXPECT_EQ(inst.render(0, b), c.status);
        std::string said;
        for (const MessageRecord &m : host->messages())
            said += m.text + "\n";
        EXPECT_NE(said.find(c.told + "\n"), std::string::npos) << said;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(out->get(x, y, 0), 7.0f);
        EXPECT_EQ(host->outstandingImages(), 0);
        closePlugin();
        EXPECT_TRUE(childProcesses().empty());
    }
}

// ---- Change round trip --------------------------------------------------------------------------

TEST_F(VelmoraOfxProtocol, OnlySupervisedEditsAndBulkEndsAreSent)
{
    start(bundle);
    Instance &inst = instance();

    EXPECT_EQ(inst.userEdit("P_3", {9}), kOfxStatOK);
    EXPECT_TRUE(changedIds().empty()) << "P_3 is not supervised";

    EXPECT_EQ(inst.userEdit("P_27", {2}), kOfxStatOK);
    EXPECT_EQ(changedIds(), std::vector<int>{27});
    const auto first = journalOf("changed").back();
    EXPECT_EQ(first.field("zeros"), "1");
    EXPECT_NE(first.field("text").find("id 27\\n    value 3"), std::string::npos) << "the current values";
    EXPECT_NE(first.field("text").find("id 3\\n    value 9"), std::string::npos);

    // Two edits in one bracket: one request after the end, for no single id.
    EXPECT_EQ(inst.userEdits({{"P_3", {4}}, {"P_27", {1}}}), kOfxStatOK);
    EXPECT_EQ(changedIds(), (std::vector<int>{27, -1}));

    // A bracket without edits ends with a request as well.
    EXPECT_EQ(inst.beginInstanceChanged(kOfxChangeUserEdited), kOfxStatOK);
    EXPECT_EQ(changedIds().size(), 2u);
    EXPECT_EQ(inst.endInstanceChanged(kOfxChangeUserEdited), kOfxStatOK);
    EXPECT_EQ(changedIds(), (std::vector<int>{27, -1, -1}));

    // Names outside a bracket: only well-formed non-negative ids count.
    struct Name {
        const char *name;
        int sent; // id sent, or 1000 for none
    };
    for (const Name &n : {Name{"P_", 1000}, Name{"P_x", 1000}, Name{"Q_1", 1000}, Name{"P_-3", 1000},
                          Name{"P_99999999999", 1000}, Name{"P_007", 7}, Name{"P_12a", 12}, Name{"P_-0", 0},
                          Name{"P_8", 1000}, Name{"P_99", 1000}}) {
        SCOPED_TRACE(n.name);
        const size_t before = changedIds().size();
        EXPECT_EQ(inst.instanceChanged(kOfxTypeParameter, n.name, kOfxChangeUserEdited, 0), kOfxStatOK);
        const std::vector<int> ids = changedIds();
        if (n.sent == 1000) {
            EXPECT_EQ(ids.size(), before);
        } else {
            ASSERT_EQ(ids.size(), before + 1);
            EXPECT_EQ(ids.back(), n.sent);
        }
    }
    // Changes the plug-in made itself, time changes and other types are not
    // the user's.
    const size_t before = changedIds().size();
    EXPECT_EQ(inst.instanceChanged(kOfxTypeParameter, "P_27", kOfxChangePluginEdited, 0), kOfxStatOK);
    EXPECT_EQ(inst.instanceChanged(kOfxTypeParameter, "P_27", kOfxChangeTime, 0), kOfxStatOK);
    EXPECT_EQ(inst.instanceChanged(kOfxTypeClip, "P_27", kOfxChangeUserEdited, 0), kOfxStatOK);
    EXPECT_EQ(changedIds().size(), before);

    EXPECT_EQ(inst.pressButton("about"), kOfxStatOK);
    EXPECT_EQ(journalOf("dialog").size(), 1u);
}

// Every answer moves the unsupervised slider and the preset choice.
const char *kMovingAnswer = R"(param
{
    id 3
    value 8
}
param
{
    id 27
    value 2
}
)";

// The host tells the plug-in of each value it writes back; only the user's
// brackets end in a round trip, also when a bracket of another reason comes
// inside one.
TEST_F(VelmoraOfxProtocol, OnlyTheUsersBracketsEndInARoundTrip)
{
    start(bundle);
    Instance &inst = instance();
    writeFile(changesPath, kMovingAnswer);
    host->clearRecords();

    EXPECT_EQ(inst.userEdit("P_2", {30}), kOfxStatOK);
    EXPECT_EQ(changedIds(), std::vector<int>{2});
    EXPECT_EQ(inst.param("P_3").value()[0], 8.0);
    EXPECT_EQ(inst.param("P_27").value()[0], 1.0);
    EXPECT_EQ(writes->writes().size(), 2u);
    size_t notices = 0;
    for (const ActionRecord &a : host->actions())
        if (a.action == kOfxActionEndInstanceChanged && a.reason == kOfxChangePluginEdited)
            ++notices;
    EXPECT_EQ(notices, 2u) << "the host told the plug-in of both writes";

    for (const char *reason : {kOfxChangePluginEdited, kOfxChangeTime}) {
        SCOPED_TRACE(reason);
        const size_t before = changedIds().size();
        EXPECT_EQ(inst.beginInstanceChanged(reason), kOfxStatOK);
        EXPECT_EQ(inst.instanceChanged(kOfxTypeParameter, "P_2", reason, 0), kOfxStatOK);
        EXPECT_EQ(inst.endInstanceChanged(reason), kOfxStatOK);
        EXPECT_EQ(changedIds().size(), before) << "a bracket of its own";

        EXPECT_EQ(inst.beginInstanceChanged(kOfxChangeUserEdited), kOfxStatOK);
        EXPECT_EQ(inst.instanceChanged(kOfxTypeParameter, "P_27", kOfxChangeUserEdited, 0), kOfxStatOK);
        EXPECT_EQ(inst.beginInstanceChanged(reason), kOfxStatOK);
        EXPECT_EQ(inst.instanceChanged(kOfxTypeParameter, "P_2", reason, 0), kOfxStatOK);
        EXPECT_EQ(inst.endInstanceChanged(reason), kOfxStatOK);
        EXPECT_EQ(changedIds().size(), before) << "inside the user's bracket";
        EXPECT_EQ(inst.endInstanceChanged(kOfxChangeUserEdited), kOfxStatOK);
        ASSERT_EQ(changedIds().size(), before + 1);
        EXPECT_EQ(changedIds().back(), 27) << "the user's one edit";
    }

    // A host that gives no reason: its ends cannot be told from the user's
    // and end as they do.
    PropertySet noReason("no reason");
    const size_t before = changedIds().size();
    EXPECT_EQ(plugin->action(kOfxActionBeginInstanceChanged, inst.handle(), &noReason, nullptr), kOfxStatOK);
    EXPECT_EQ(plugin->action(kOfxActionEndInstanceChanged, inst.handle(), &noReason, nullptr), kOfxStatOK);
    ASSERT_EQ(changedIds().size(), before + 1);
    EXPECT_EQ(changedIds().back(), -1);
}

// A host that reports the plug-in's own writes as the user's edits, from
// inside each write or when the plug-in's edit block ends: the plug-in
// starts no round trip from inside its own, nor from its end.
TEST_F(VelmoraOfxProtocol, WritesReportedAsTheUsersStartNoRoundTrip)
{
    start(bundle);
    host->pluginEditReason = kOfxChangeUserEdited;
    writeFile(changesPath, kMovingAnswer);
    for (const auto notification : {PluginEditNotification::Synchronous, PluginEditNotification::AtEditEnd}) {
        SCOPED_TRACE(notification == PluginEditNotification::Synchronous ? "inside each write" : "at the edit end");
        host->editNotification = notification;
        Instance &inst = instance();
        const size_t before = changedIds().size();
        auto sentSince = [&] {
            const std::vector<int> ids = changedIds();
            return std::vector<int>(ids.begin() + std::ptrdiff_t(before), ids.end());
        };
        writes->clear();
        host->clearRecords();

        EXPECT_EQ(inst.userEdit("P_2", {30}), kOfxStatOK);
        EXPECT_EQ(sentSince(), std::vector<int>{2});
        EXPECT_EQ(writes->writes().size(), 2u);
        std::vector<std::string> told;
        for (const ActionRecord &a : host->actions())
            if (a.action == kOfxActionInstanceChanged && a.name != "P_2")
                told.push_back(a.name + " " + a.reason);
        EXPECT_EQ(told, (std::vector<std::string>{"P_3 OfxChangeUserEdited", "P_27 OfxChangeUserEdited"}))
            << "the host told the plug-in of both writes as the user's";
        EXPECT_EQ(inst.editLog, (std::vector<std::string>{"begin:callback", "end"}));

        // The user's next edit is sent as ever.
        EXPECT_EQ(inst.userEdit("P_27", {0}), kOfxStatOK);
        EXPECT_EQ(sentSince(), (std::vector<int>{2, 27}));
        EXPECT_EQ(inst.param("P_27").value()[0], 1.0);
    }
}

TEST_F(VelmoraOfxProtocol, TheReplysEntriesAreWrittenBackAsTheyAsk)
{
    start(bundle);
    Instance &inst = instance();
    writeFile(changesPath, R"(param
{
    id 2
    value 25.00005
}
param
{
    id 3
    value 7
    force true
}
param
{
    id 4
    value 12.5
    hidden true
}
param
{
    id 6
    value false
}
param
{
    id 7
    value 65280
}
param
{
    id 27
    value 2
    force true
}
param
{
    id 12
    disabled false
}
param
{
    id 99
    value 5
}
param
{
    id 5
    value 1
}
)");
    EXPECT_EQ(inst.userEdit("P_27", {0}), kOfxStatOK);
    EXPECT_EQ(inst.param("P_2").pluginWrites(), 0) << "within 1e-4 of the host's value";
    EXPECT_EQ(inst.param("P_3").pluginWrites(), 1) << "forced, although equal";
    EXPECT_EQ(inst.param("P_3").value()[0], 7.0);
    EXPECT_EQ(inst.param("P_4").value()[0], 12.5);
    EXPECT_EQ(inst.param("P_4").props().getInt(kOfxParamPropEnabled), 0) << "hidden is shown disabled";
    EXPECT_EQ(inst.param("P_4").props().getInt(kOfxParamPropSecret), 0) << "never made secret";
    EXPECT_EQ(inst.param("P_6").value()[0], 0.0);
    EXPECT_EQ(inst.param("P_7").value(), (std::vector<double>{0.0, 1.0, 0.0}));
    EXPECT_EQ(inst.param("P_27").value()[0], 1.0) << "the 1-based 2 is the host's 1";
    EXPECT_EQ(inst.param("P_12").props().getInt(kOfxParamPropEnabled), 1) << "enabled again";
    EXPECT_EQ(inst.editLog, (std::vector<std::string>{"begin:callback", "end"}));

    // The same answer again changes only what is forced.
    EXPECT_EQ(inst.userEdit("P_27", {0}), kOfxStatOK);
    EXPECT_EQ(inst.param("P_3").pluginWrites(), 2);
    EXPECT_EQ(inst.param("P_6").pluginWrites(), 1);
    EXPECT_EQ(inst.param("P_7").pluginWrites(), 1);
    EXPECT_EQ(inst.param("P_4").props().getInt(kOfxParamPropEnabled), 0);
}

TEST_F(VelmoraOfxProtocol, BulkStateIsSharedSafelyByInstancesOnManyThreads)
{
    start(bundle);
    std::vector<Instance *> insts;
    for (int i = 0; i < 4; ++i)
        insts.push_back(&instance());
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (Instance *inst : insts)
        threads.emplace_back([&, inst] {
            for (int k = 0; k < 10; ++k)
                if (inst->userEdits({{"P_27", {double(k % 3)}}, {"P_2", {double(k + 10)}}}) != kOfxStatOK)
                    ++failures;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Every end sends one request; an edit that arrives while another
    // instance's bracket has just ended is sent on its own.
    const std::vector<int> ids = changedIds();
    EXPECT_GE(ids.size(), 40u);
    EXPECT_LE(ids.size(), 120u);
    for (int id : ids)
        EXPECT_TRUE(id == -1 || id == 2 || id == 27) << id;
}

} // namespace

// ---- A filter application that misbehaves ----------------------------------------------

class MisbehavingApplication : public VelmoraOfxProtocol {
protected:
    // The sandbox's short bounds with a reply bound and a slot wait of the
    // test's choosing.
    void times(const std::string &reply, const std::string &slot = "3000")
    {
        const std::string t = "slot=" + slot + ",reader=500,poll=50,watchdog=100,eraser=500,eraser_retry=20,"
                              "child_exit=500,quit=300,reply=" + reply;
        setenv("SELVO_RPC_TIMES", t.c_str(), 1);
    }

    // A frame through the plug-in; its status.
    OfxStatus renderFrame()
    {
        Instance &inst = instance();
        const OfxRectI b{0, 0, 8, 6};
        inst.clip("Source").setImage(ramp(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
        ImageDesc desc;
        desc.bounds = b;
        inst.clip("Output").setImage(makeImage(desc));
        return inst.render(0, b);
    }

    std::string linkLog() const { return box.linkLog(); }
};

// A render that the application never answers, or answers with a reply that
// matches no request, fails within the reply bound (at once for the
// unmatched reply); the application counts as hung and is ended, and every
// later render fails at once.
TEST_F(MisbehavingApplication, ARenderNeverAnsweredOrAnsweredAmissFailsAndEndsTheApplication)
{
    struct Case {
        const char *mode;
        const char *replyBound;
        const char *logged;
    };
    for (const Case &c : {Case{"silent", "500", "no reply within 500 ms, msg 5"},
                          Case{"badtoken", "60000", "reply with unknown token"}}) {
        SCOPED_TRACE(c.mode);
        setenv("VELMORA_FAKE_MODE", c.mode, 1);
        times(c.replyBound);
        start(bundle);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(renderFrame(), kOfxStatFailed);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
        EXPECT_NE(linkLog().find(c.logged), std::string::npos) << linkLog();
        EXPECT_TRUE(eventually([] { return childProcesses().empty(); })) << "the hung application is ended";
        EXPECT_EQ(renderFrame(), kOfxStatFailed);
        EXPECT_EQ(journalOf("render").size(), 1u) << "a later render fails without a request";
        closePlugin();
        std::remove(journalPath.c_str());
    }
}

// The application writes another process's number into its mailbox header
// and then dies in a render: the plug-in watches the process it started.
TEST_F(MisbehavingApplication, ADeadApplicationIsSeenWhateverItsMailboxHeaderSays)
{
    setenv("VELMORA_FAKE_MODE", "otherpid", 1);
    times("60000");
    start(bundle);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(renderFrame(), kOfxStatFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_NE(linkLog().find("has ended"), std::string::npos) << linkLog();
    EXPECT_EQ(linkLog().find("no reply within"), std::string::npos);
}

// A counter set far out of range: the link is shut down with one line, the
// render fails, and the host neither spins nor floods its log.
TEST_F(MisbehavingApplication, ACounterOutOfRangeShutsTheLinkWithoutAFlood)
{
    setenv("VELMORA_FAKE_MODE", "counter", 1);
    times("60000");
    start(bundle);
    EXPECT_EQ(renderFrame(), kOfxStatFailed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a spinning receiver would write on
    const std::string log = linkLog();
    EXPECT_NE(log.find("Pump: counter s_full out of range"), std::string::npos) << log.substr(0, 3000);
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 60) << log.substr(0, 3000);
    EXPECT_EQ(renderFrame(), kOfxStatFailed);
}

// Unloading while the application floods the host with messages nobody
// asked for: the host's unload never freezes (the alert for such a message
// needs nothing the unload holds), the process runs on afterwards, and the
// alerts keep to their budget.
TEST_F(MisbehavingApplication, UnloadingWhileTheApplicationFloodsNeverFreezesTheHost)
{
    setenv("VELMORA_FAKE_MODE", "flood", 1);
    times("60000");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const TestSupport::IsolatedOutcome out = TestSupport::runIsolated(
            [&] {
                openPlugin(bundle);
                if (plugin->load() != kOfxStatOK)
                    return 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                plugin.reset();
                host.reset();
                const bool gone = lib->unload();
                std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a host goes on after an unload
                return gone ? 0 : 2;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(out.ok()) << out.describe();
        EXPECT_TRUE(eventually([&] { return filesIn(box.rpcDir).empty(); }));
    }
    const std::string log = linkLog();
    std::size_t alerts = 0;
    for (auto at = log.find("Unexpected message from slave"); at != std::string::npos;
         at = log.find("Unexpected message from slave", at + 1))
        ++alerts;
    EXPECT_GT(alerts, 0u);
    EXPECT_LE(alerts, 3u * 20u) << "three rounds of at most a window's budget of 20 each";
}

// A mailbox file that cannot be removed (the application put a folder in
// its place): the plug-in's attempts to remove it end with the library, and
// the host runs on after the unload instead of crashing in unloaded code.
TEST_F(MisbehavingApplication, AMailboxThatCannotBeRemovedLeavesNothingRunningAfterUnload)
{
    setenv("VELMORA_FAKE_MODE", "folder", 1);
    times("60000");
    const TestSupport::IsolatedOutcome out = TestSupport::runIsolated(
        [&] {
            openPlugin(bundle);
            if (plugin->load() != kOfxStatOK)
                return 1;
            plugin.reset();
            host.reset();
            const bool gone = lib->unload();
            // Longer than the eraser's whole retry time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            return gone ? 0 : 2;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(out.ok()) << out.describe();
    EXPECT_NE(linkLog().find("Eraser thread ERROR"), std::string::npos) << linkLog();
    for (const std::string &f : filesIn(box.rpcDir))
        rmdir((box.rpcDir + "/" + f).c_str());
}

// The application keeps the request slot: the unload sends its quit request
// within a short bound, ends the application and returns.
TEST_F(MisbehavingApplication, UnloadingWhileTheApplicationHoldsTheSlotEndsItSoon)
{
    setenv("VELMORA_FAKE_MODE", "hold", 1);
    times("60000", "30000");
    openPlugin(bundle);
    ASSERT_EQ(plugin->load(), kOfxStatOK);
    const auto t0 = std::chrono::steady_clock::now();
    closePlugin();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    EXPECT_TRUE(childProcesses().empty());
    EXPECT_NE(linkLog().find("Writer: no free slot within 300 ms"), std::string::npos) << linkLog();
}

// A host that loads the plug-in through a relative path and changes its
// working folder afterwards: the plug-in still finds its own bundle and the
// application inside it.
TEST_F(MisbehavingApplication, ABundleLoadedThroughARelativePathFindsItsApplication)
{
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(box.dir.c_str()), 0);
    const std::string relative = bundle.substr(box.dir.size() + 1);
    try {
        openPlugin(relative);
    } catch (...) {
        ASSERT_EQ(chdir(here), 0);
        throw;
    }
    ASSERT_EQ(chdir("/"), 0);
    const OfxStatus st = plugin->load();
    ASSERT_EQ(chdir(box.dir.c_str()), 0); // the harness unloads through the same relative path
    EXPECT_EQ(st, kOfxStatOK);
    EXPECT_EQ(journalOf("handshake").size(), 1u);
    EXPECT_EQ(linkLog().find("not found"), std::string::npos) << linkLog();
    closePlugin();
    ASSERT_EQ(chdir(here), 0);
}
