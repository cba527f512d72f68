/*
 * Checks tickets from issue to refusal through both faces of a real manager, on a clock that moves
 * only when told. Each test starts with a fresh manager whose primary key is kKeyA and whose
 * secondary key is empty; make issues a ticket with fixed fields and check validates one and
 * gathers its outputs. In between, the tests change the clock, the keys or the ticket text and
 * compare the result, the error text or the log. Some expected values are computed separately from
 * the raw bytes, so that a mistake shared by making and checking would still show.
 */
#include "CluKeyMan/PoxCluKeyMan.h"

#include "Auth/KeyedMd5.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaText/Base64.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A clock that stands still at a time given in milliseconds (kept over the shared clock for
// setMs, which picks the time whose milliseconds read back exactly).
class FakeClock final : public PiTimeClock
{
public:
    // The manager multiplies seconds by 1000 and truncates, so a plain division could read back
    // one millisecond low. The expiry test depends on the exact value.
    void setMs(u64 ms)
    {
        // The smallest double whose milliseconds truncate to ms.
        double t = static_cast<double>(ms) / 1000.0;
        // Steps up through neighbouring doubles until the product no longer falls short, then the
        // second loop steps down while the lower neighbour still reaches ms. The t > 0 guard ends
        // it for ms = 0.
        while (static_cast<u64>(t * 1000.0) < ms)
            t = std::nextafter(t, 1e300);
        while (t > 0 && static_cast<u64>(std::nextafter(t, 0.0) * 1000.0) >= ms)
            t = std::nextafter(t, 0.0);
        now_ = t;
    }
    double time() override { return now_; }
    void setTime(double seconds) override { now_ = seconds; }
    // Moves the time forward at once instead of waiting.
    void sleep(double seconds) override { now_ += seconds; }
    bool virtualClock() override { return true; }

private:
    double now_ = 0;
};

class CountingHook final : public PixCluKeyManTicketHook
{
public:
    void onTicketHook(int a, int b, int c) override
    {
        ++calls;
        // Adds the number of arguments that are not zero; the manager passes three zeros, so the
        // sum must stay 0.
        nonZero += (a != 0) + (b != 0) + (c != 0);
    }
    int calls = 0;
    int nonZero = 0;
};

// The primary key after SetUp, 20 bytes long. kKeyB has 12, so the tests also cover keys of
// different lengths.
const u8 kKeyA[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01,
                    0x12, 0x23, 0x34, 0x45};
const u8 kKeyB[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

// Not a whole number of seconds, so a stamp that lost its milliseconds would not compare equal.
constexpr u64 kStartMs = 1700000000123ull;

class CluKeyManTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pox_ = NewCluKeyMan();
        ASSERT_NE(pox_, nullptr);
        clock_.setMs(kStartMs);
        pox_->setTimeClock(&clock_);
        keys_ = pox_->ticketInterface();
        keys_->setPrimaryKey(kKeyA, sizeof kKeyA);
    }
    // Runs before the fixture's members are destroyed, so the manager is gone before the clock it
    // points to.
    void TearDown() override { pox_->deleteMe(); }

    std::u16string make(const std::u16string& name, u64 doid = 0x0102030405060708ull, u32 addr = 0x0100007F)
    {
        const u32 words[2] = {0xCAFEBABE, 7};
        // Has 8 characters to spare and is filled with a marker, so the returned string ends
        // properly only if a terminator was written. A refused name comes back as an empty string.
        std::vector<WChar> out(CluKeyManTicketTextSize(static_cast<int>(name.size())) + 8, u'#');
        keys_->generateTicket(addr, doid, name.c_str(), 1, 0x5A, words, out.data(), static_cast<int>(out.size()));
        return out.data();
    }

    // The starting values differ from what make puts into a ticket, so an output that was not
    // written can be told apart.
    struct Result
    {
        int rc;
        const WChar* error = nullptr;
        u64 doid = 0;
        bool secure = false;
        int status = -1;
        u32 words[2] = {0, 0};
        u32 addr = 0;
        std::u16string name;
    };

    Result check(const std::u16string& ticket, int keyIndex = 0, int capacity = 200, bool withName = true)
    {
        Result r;
        // One unit larger than the capacity reported to the manager, so even a capacity of 0 has a
        // real buffer behind it.
        std::vector<WChar> name(capacity + 1, u'@');
        r.rc = keys_->validateTicket(keyIndex, ticket.c_str(), &r.doid, withName ? name.data() : nullptr, capacity,
                                     &r.secure, &r.status, r.words, &r.error, &r.addr);
        // After a refusal the buffer holds only markers and no terminator, so it is read as a
        // string just on success.
        if (withName && r.rc == 0)
            r.name = name.data();
        return r;
    }

    PoxCluKeyMan* pox_ = nullptr;
    PixCluKeyMan* keys_ = nullptr;
    FakeClock clock_;
};

TEST_F(CluKeyManTest, EmptyNameTicketIs64CharactersAndValidates)
{
    const std::u16string ticket = make(u"");
    // 47 bytes are 15 groups of three and 2 bytes over, which makes 16 groups of four characters,
    // the last with one filler.
    ASSERT_EQ(ticket.size(), 64u);
    EXPECT_EQ(ticket[63], u'=');  // 47 bytes: one filler character
    EXPECT_NE(ticket[62], u'=');
    const Result r = check(ticket);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.name, u"");
}

TEST_F(CluKeyManTest, RecordLayoutAndFieldsRoundTrip)
{
    const std::u16string ticket = make(u"Bo\u00e9", 0x0102030405060708ull, 0x0A01A8C0);  // 192.168.1.10
    u8 rec[256];
    size_t n = 0;
    ASSERT_TRUE(Base64DecodeStrict(ticket.data(), ticket.data() + ticket.size(), rec, rec + sizeof rec, &n));
    // Three UTF-16 units add 6 bytes; the accented letter is a single unit, 0x00E9.
    ASSERT_EQ(n, 47u + 6u);
    // Address, doid, secure, status and the two words in order: 22 bytes, which ends where the
    // issue time starts.
    const u8 head[] = {0x0A, 0x01, 0xA8, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0x5A, 0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 7};
    EXPECT_EQ(std::vector<u8>(rec, rec + sizeof head), std::vector<u8>(head, head + sizeof head));
    u64 stamp = 0;
    for (int i = 22; i < 30; ++i)
        stamp = (stamp << 8) | rec[i];
    EXPECT_EQ(stamp, kStartMs);
    const u8 name[] = {3, 0, 'B', 0, 'o', 0, 0xE9};
    EXPECT_EQ(std::vector<u8>(rec + 30, rec + 37), std::vector<u8>(name, name + sizeof name));
    // The code is recomputed here without the manager, over 31 + 2 * 3 = 37 bytes, so the test
    // fixes which bytes are sealed and not just that both sides agree.
    KeyedMd5 mac;
    mac.setKey(kKeyA, sizeof kKeyA);
    mac.addData(rec, 37);
    u8 code[16];
    mac.finalizeHashAndResetData(code);
    EXPECT_EQ(std::vector<u8>(rec + 37, rec + 53), std::vector<u8>(code, code + 16));

    const Result r = check(ticket);
    ASSERT_EQ(r.rc, 0) << std::string(r.error ? r.error : u"", r.error ? r.error + 5 : u"");
    EXPECT_EQ(r.doid, 0x0102030405060708ull);
    EXPECT_TRUE(r.secure);
    EXPECT_EQ(r.status, 0x5A);
    EXPECT_EQ(r.words[0], 0xCAFEBABEu);
    EXPECT_EQ(r.words[1], 7u);
    EXPECT_EQ(r.addr, 0x0A01A8C0u);
    EXPECT_EQ(r.name, u"Bo\u00e9");
}

TEST_F(CluKeyManTest, NameCapacityNIsTooSmallAndNPlusOneFits)
{
    const std::u16string name = u"Quinta";
    const std::u16string ticket = make(name);
    const int n = static_cast<int>(name.size());

    // The name has 6 characters and a capacity of 6 leaves no room for the terminator.
    Result small = check(ticket, 0, n);
    EXPECT_EQ(small.rc, 1);
    EXPECT_EQ(std::u16string(small.error), u"the name ptr you passed in is too small to hold the name in the ticket");

    std::vector<WChar> buffer(n + 1, u'@');
    u64 doid = 0;
    // The buffer has exactly the 7 units needed, and the null outputs show that each of them may
    // be left out.
    EXPECT_EQ(keys_->validateTicket(0, ticket.c_str(), &doid, buffer.data(), n + 1, nullptr, nullptr, nullptr,
                                    nullptr),
              0);
    EXPECT_EQ(std::u16string(buffer.data(), n), name);
    EXPECT_EQ(buffer[n], 0);

    // With no name buffer the capacity of 0 does not matter.
    const Result noName = check(ticket, 0, 0, false);
    EXPECT_EQ(noName.rc, 0);
    EXPECT_EQ(noName.doid, doid);
}

TEST_F(CluKeyManTest, EveryFailureText)
{
    const std::u16string empty = make(u"");
    const std::u16string two = make(u"Al");
    std::u16string changed = make(u"");
    // Always a different character, whatever stood there. Character 6 carries bits of bytes 4 and
    // 5, so the sizes stay right and only the code can object.
    changed[6] = changed[6] == u'A' ? u'B' : u'A';  // inside the doid
    // A record whose name has 105 characters: 257 bytes, one more than the decoding area.
    std::vector<u8> big(47 + 210, 0x41);
    // Makes the length byte agree with the 257 bytes. The text has 344 characters, just within the
    // text limit, so it is the decoding area that refuses it.
    big[30] = 105;
    std::vector<WChar> bigText(4 * ((big.size() + 2) / 3) + 1);
    Base64Encode(big.data(), big.data() + big.size(), bigText.data(), bigText.data() + bigText.size());

    // In the order of the checks. Cutting 1 character breaks a group of four; cutting 4 from the
    // empty-name ticket leaves 45 bytes, below 47; cutting 4 from the "Al" ticket leaves 48,
    // enough for the minimum but not for the 51 its name length asks for.
    struct Case
    {
        std::u16string ticket;
        const char16_t* text;
    } cases[] = {
        {u"", u"unable to Base64 decode ticket"},
        {empty.substr(0, 63), u"unable to Base64 decode ticket"},
        {u"!!!!" + empty.substr(4), u"unable to Base64 decode ticket"},
        {bigText.data(), u"unable to Base64 decode ticket"},
        {empty.substr(0, 60), u"the ticket is smaller than the minimum length"},
        {two.substr(0, two.size() - 4), u"the ticket doesn't have the right number of bytes"},
        {changed, u"hash doesn't match"},
    };
    for (const Case& c : cases) {
        const Result r = check(c.ticket);
        EXPECT_EQ(r.rc, 1);
        ASSERT_NE(r.error, nullptr);
        EXPECT_EQ(std::u16string(r.error), c.text) << "ticket of " << c.ticket.size() << " characters";
        EXPECT_EQ(r.doid, 0u);  // nothing is returned from a refused ticket
    }
}

TEST_F(CluKeyManTest, ExpiresOneMillisecondAfterSixHours)
{
    const std::u16string ticket = make(u"Timo");
    // Six hours are 6 * 3600 * 1000 = 21600000 ms; at exactly that age the ticket still passes,
    // and one more millisecond refuses it.
    clock_.setMs(kStartMs + 21600000);
    EXPECT_EQ(check(ticket).rc, 0);
    clock_.setMs(kStartMs + 21600001);
    const Result r = check(ticket);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(std::u16string(r.error), u"the ticket is expired");
    // A ticket stamped in the future is accepted.
    clock_.setMs(kStartMs - 5000000);
    EXPECT_EQ(check(ticket).rc, 0);
}

TEST_F(CluKeyManTest, KeyRotationKeepsOldTicketsValidThroughEitherKey)
{
    const std::u16string old = make(u"Rot");
    // The usual rotation: the old key moves to the secondary slot, so tickets already issued stay
    // usable while new ones carry the new key.
    keys_->setPrimaryKey(kKeyB, sizeof kKeyB);
    keys_->setSecondaryKey(kKeyA, sizeof kKeyA);

    const Result primary = check(old, 0);
    EXPECT_EQ(primary.rc, 1);
    EXPECT_EQ(std::u16string(primary.error), u"hash doesn't match");
    EXPECT_EQ(check(old, 1).rc, 0);

    CountingHook hook;
    // Set only now, so the earlier make and check calls are not counted.
    pox_->setTicketHook(&hook);
    u64 doid = 0;
    const WChar* error = nullptr;
    EXPECT_EQ(keys_->validateTicketWithEitherKey(old.c_str(), &doid, nullptr, 0, nullptr, nullptr, nullptr, &error),
              0);
    EXPECT_EQ(doid, 0x0102030405060708ull);

    const std::u16string fresh = make(u"Rot");  // made with the new primary key
    EXPECT_EQ(check(fresh, 0).rc, 0);
    EXPECT_EQ(check(fresh, 1).rc, 1);
    // One call from validateTicketWithEitherKey, although it tried both keys, and one from make;
    // the check calls go to validateTicket, which does not tell the hook.
    EXPECT_EQ(hook.calls, 2);
    EXPECT_EQ(hook.nonZero, 0);

    // Neither key: the error is the second attempt's.
    keys_->setSecondaryKey(kKeyB, 3);
    // The secondary slot now holds just the first 3 bytes of kKeyB, which is a key of its own, so
    // neither slot matches the old ticket's kKeyA.
    EXPECT_EQ(keys_->validateTicketWithEitherKey(old.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, &error),
              1);
    EXPECT_EQ(std::u16string(error), u"hash doesn't match");
}

TEST_F(CluKeyManTest, RebootEmptiesKeysAndAnEmptyKeyIsAKey)
{
    const std::u16string withA = make(u"x");
    pox_->setRunMode(RunModeReboot);
    EXPECT_EQ(check(withA).rc, 1);
    const std::u16string withEmpty = make(u"x");
    // The clock stands still and the fields are the same, so the two texts can differ only in the
    // code.
    EXPECT_NE(withEmpty, withA);
    EXPECT_EQ(check(withEmpty).rc, 0);
    EXPECT_EQ(check(withEmpty, 1).rc, 0);  // the secondary key is empty too
}

TEST_F(CluKeyManTest, RefusesLongNamesSmallOutputsAndLongKeys)
{
    const std::u16string longest(104, u'n');
    const std::u16string ticket = make(longest);
    // 104 characters make 255 bytes and 340 characters of text; the size function also counts the
    // terminator, hence the - 1.
    EXPECT_EQ(ticket.size(), static_cast<size_t>(CluKeyManTicketTextSize(104) - 1));
    EXPECT_EQ(check(ticket).name, longest);

    EXPECT_EQ(make(std::u16string(105, u'n')), u"");

    const u32 words[2] = {1, 2};
    std::vector<WChar> out(CluKeyManTicketTextSize(3), u'#');
    // One character less than the 73 needed: the text is refused whole, not cut. The next call
    // passes all 73 and succeeds.
    keys_->generateTicket(1, 2, u"abc", 0, 0, words, out.data(), static_cast<int>(out.size()) - 1);
    EXPECT_EQ(out[0], 0);
    keys_->generateTicket(1, 2, u"abc", 0, 0, words, out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(std::u16string(out.data()).size(), out.size() - 1);

    // A key over 64 bytes leaves the slot as it was.
    const u8 tooLong[65] = {};
    keys_->setPrimaryKey(tooLong, 65);
    // This ticket was sealed with kKeyA, so it passes only if that key is still in the slot.
    EXPECT_EQ(check(ticket).rc, 0);
}

TEST_F(CluKeyManTest, LogShowsNoKeyMaterialAndNoWholeTicket)
{
    TestLogCapture capture;
    const std::u16string ticket = make(u"Secretive");
    ASSERT_EQ(check(ticket).rc, 0);
    std::u16string broken = ticket;
    // Character 10 lies inside the doid, so the code fails, but behind the 8 logged characters, so
    // the prefix in the refusal is the same as the intact ticket's.
    broken[10] = broken[10] == u'A' ? u'B' : u'A';
    ASSERT_EQ(check(broken).rc, 1);

    WChar keyText[64];
    Base64Encode(kKeyA, kKeyA + sizeof kKeyA, keyText, keyText + 64);
    WChar keyHex[40];
    KeyedMd5KeyToString(kKeyA, keyHex);
    const std::u16string keyB64(keyText), keyHexText(keyHex);

    int ours = 0;
    for (const TestLogCapture::Line& line : capture.lines) {
        if (line.facility != u"CluKeyMan")
            continue;
        ++ours;
        EXPECT_EQ(line.message.find(keyB64), std::u16string::npos);
        // Searches for the beginning of the hex text only, so that a partly printed key would be
        // found too.
        EXPECT_EQ(line.message.find(keyHexText.substr(0, 16)), std::u16string::npos);
        // 20 characters are more than the 8 a log line may show: the prefix passes, anything much
        // longer is caught.
        EXPECT_EQ(line.message.find(ticket.substr(0, 20)), std::u16string::npos);
        EXPECT_EQ(line.message.find(broken.substr(0, 20)), std::u16string::npos);
    }
    // At least three, as the refused ticket also has its fields logged before the refusal itself.
    EXPECT_GE(ours, 3);  // generated, checked, refused
    EXPECT_TRUE(capture.has(u"CluKeyMan::validateTicket: error parsing ticket \"" + ticket.substr(0, 8) +
                                u"...\", hash doesn't match\n",
                            3));
}

}  // namespace
