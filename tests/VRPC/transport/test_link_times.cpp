/*
 * Checks the link's timing bounds: the defaults, reading a comma-separated key=value text of
 * milliseconds into a LinkTimes, formatting it back, and replacing the values that linkTimes()
 * reports. parseLinkTimes writes into the struct it is given, so each case starts from
 * defaultLinkTimes() and compares against it.
 */
#include "VRPC/LinkTimes.h"

#include <gtest/gtest.h>

using namespace Selvo::VRPC;
using std::chrono::milliseconds;

TEST(LinkTimes, DefaultsAreTheProductBounds)
{
    const LinkTimes t = defaultLinkTimes();
    EXPECT_EQ(t.slotWait, milliseconds(60000));
    EXPECT_EQ(t.readerWait, milliseconds(60000));
    EXPECT_EQ(t.syncPoll, milliseconds(5000));
    EXPECT_EQ(t.watchdog, milliseconds(3000));
    EXPECT_EQ(t.eraser, milliseconds(10000));
    EXPECT_EQ(t.eraserRetry, milliseconds(500));
    EXPECT_EQ(t.childExit, milliseconds(2000));
    EXPECT_EQ(t.replyWait, milliseconds(600000));
    EXPECT_EQ(t.quitWait, milliseconds(2000));
}

TEST(LinkTimes, TextRoundTripAndBadItems)
{
    LinkTimes t = defaultLinkTimes();
    // Each key lands in one field; reader and child_exit go to readerWait and childExit, so a key
    // sent to the wrong field shows in the checks below.
    EXPECT_TRUE(parseLinkTimes("slot=200,poll=50,watchdog=100,eraser=500,eraser_retry=20,reader=7,child_exit=9,"
                               "reply=1500,quit=300",
                               t));
    EXPECT_EQ(t.slotWait, milliseconds(200));
    EXPECT_EQ(t.readerWait, milliseconds(7));
    EXPECT_EQ(t.syncPoll, milliseconds(50));
    EXPECT_EQ(t.watchdog, milliseconds(100));
    EXPECT_EQ(t.eraser, milliseconds(500));
    EXPECT_EQ(t.eraserRetry, milliseconds(20));
    EXPECT_EQ(t.childExit, milliseconds(9));
    EXPECT_EQ(t.replyWait, milliseconds(1500));
    EXPECT_EQ(t.quitWait, milliseconds(300));

    LinkTimes back = defaultLinkTimes();
    // The round trip asks only that the formatted text parse again and format to the same text,
    // not that it has any fixed layout.
    EXPECT_TRUE(parseLinkTimes(formatLinkTimes(t), back));
    EXPECT_EQ(formatLinkTimes(back), formatLinkTimes(t));

    // Unknown keys, negative, empty and malformed values change nothing.
    for (const char* bad : {"bogus=5", "slot=-1", "slot=", "slot", "slot=12x", "slot=99999999999999999999999"}) {
        LinkTimes u = defaultLinkTimes();
        EXPECT_FALSE(parseLinkTimes(bad, u)) << bad;
        EXPECT_EQ(formatLinkTimes(u), formatLinkTimes(defaultLinkTimes())) << bad;
    }
}

TEST(LinkTimes, SetReplacesTheValuesInForce)
{
    // The old values are put back at the end, because setLinkTimes changes what linkTimes()
    // returns after this test too.
    const LinkTimes old = linkTimes();
    LinkTimes t = old;
    t.watchdog = milliseconds(42);
    setLinkTimes(t);
    EXPECT_EQ(linkTimes().watchdog, milliseconds(42));
    setLinkTimes(old);
    EXPECT_EQ(linkTimes().watchdog, old.watchdog);
}
