// The inventory manager's two pages asked with curl through the local service host: served to
// this machine's user with every server text escaped, refused when every peer counts as remote.
#include "InventoryManager/InventoryManager.h"

#include "AvManClient/PoxAvMan.h"
#include "AvManHost/AvMan1.h"
#include "FakeOidpropNode.h"
#include "HttpTestSupport.h"
#include "PrivateRuntimeDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kPilot = 900;

// An object without a subtree entry, which puts it in the table as a "PoSwobInventory" row. Its
// name and status hold "<", ">" and "&" to exercise the escaping.
struct Carried final : PixPossessionCarriable
{
    u64 doid() override { return 777; }
    std::u16string name() override { return u"Hat <i>"; }
    std::u16string statusText() override { return u"worn & new"; }
    u64 ownerDoid() override { return kPilot; }
    u64 presenceValue() override { return 1; }
    PixPossessionInteractable* interactable() override { return nullptr; }
};

// Owns the hat, so the carriable stays valid until TearDown() has deleted the manager.
struct Avatar final : PixPossessionAvatar
{
    void setCarriableListener(PixPossessionCarriableListener* l) override { listener = l; }
    u32 numCarriables() override { return 1; }
    PixPossessionCarriable* carriableAt(u32 index) override { return index == 0 ? &hat : nullptr; }
    PixPossessionCarriableListener* listener = nullptr;
    Carried hat;
};

class InventoryPagesTest : public HttpStackFixture
{
protected:
    // The order matters: the entry exists before setPilotDoid() reads it, and setPilotAvatar()
    // fills avatar.listener before it is called. The pages take the manager's pointer, so the host
    // is built last and raised to run mode 3 after they are registered.
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        FakeOidpropNode* node = oidprops.subtree(kPilot, u"/p_inventory").root.make(u"501");
        node->add(u"name", u"<b>Buggy</b>");
        node->add(u"statusText", u"stored");
        node->add(u"productId", u"12");
        node->add(u"ownerDoid", u"900");
        node->add(u"wobInteractions", u"1:Open,2:Ride");
        node->add(u"iconAssetName", u"icons/b.png");
        manager = NewInventoryManager();
        manager->setEventQueue(vq.queue());
        manager->setOidpropManager(&oidprops);
        manager->setRunMode(RunModeOperating);
        manager->setPilotDoid(kPilot);
        manager->setPilotAvatar(&avatar);
        avatar.listener->onWobCarriableAdded(&avatar.hat);
        // Made before the host and released after it, so the directory exists for the host's whole
        // life.
        runtime_ = std::make_unique<PrivateRuntimeDir>("inventorypages");
        host = NewAvMan();
        host->setName(u"Pages");
        host->addInetStack(stack, false, 0, 4, false);
        RegisterInventoryManagerPages(host, manager);
        host->setRunMode(3);
    }
    void TearDown() override
    {
        // The host's pages use the manager, so the host goes first. The short poll lets its
        // remaining work finish before the manager is deleted.
        host->deleteMe();
        pollFor(0.02);
        manager->deleteMe();
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    // Status line and body of a GET, with this user's key.
    std::string get(const std::string& path)
    {
        // Asked again on each call, because the refusal test restarts the host. The port sits in
        // the 16 bits above the low 32 of the address.
        const u16 port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        std::string key;
        // The path depends on the host's name and port, so "Pages" must match the name given in
        // SetUp().
        std::ifstream in(AvManLocalKeyPath(u"Pages", port));
        std::getline(in, key);
        ChildPeer curl;
        // With -i the output starts with the status line, where the tests look for 200 or 403.
        // curl gives up after 10 s, within the 20 s wait below.
        EXPECT_TRUE(curl.start({"curl", "-s", "-i", "--max-time", "10", "-H", "zamta-local-key: " + key,
                                "http://127.0.0.1:" + std::to_string(port) + path}));
        // The host is served by this same loop, so waiting for curl without polling would leave
        // the request unanswered.
        EXPECT_TRUE(pollUntil([&] { return curl.pump(); }, 20.0));
        return curl.out;
    }

    FakeOidpropManager oidprops;
    Avatar avatar;
    PoxInventoryManager* manager = nullptr;
    PoxAvMan* host = nullptr;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

// Asks both pages and compares whole rows, so a change in column order or cell content fails here.
TEST_F(InventoryPagesTest, TablesForThisMachinesUserWithEscapedTexts)
{
    const std::string table = get("/inventoryManager/displayInventoryTable");
    EXPECT_NE(table.find("200"), std::string::npos) << table;
    EXPECT_NE(table.find("<table border=1>\n<tr><th>Type</th><th>Doid</th><th>Name</th><th>ProductId</th>"
                         "<th>OwnerDoid</th><th>StatusText</th><th>WobInteractions</th><th>IconAssetName</th></tr>\n"
                         "<tr><td>InventoryManagerPossession</td><td>501</td><td>&lt;b&gt;Buggy&lt;/b&gt;</td><td>12</td>"
                         "<td>900</td><td>stored</td><td>1:Open,2:Ride</td><td>icons/b.png</td></tr>\n"
                         "<tr><td>PoSwobInventory</td><td>777</td><td>Hat &lt;i&gt;</td><td>0</td><td>900</td>"
                         "<td>worn &amp; new</td><td></td><td></td></tr>\n</table>"),
              std::string::npos)
        << table;
    // The page's own markup has no such tag, so a match could only come from the entry's name.
    EXPECT_EQ(table.find("<b>"), std::string::npos) << "no server text reaches the page unescaped";

    // This page lists just the object in the world. Product and owner stay empty here, while the
    // other table gives 0 and 900 for the same hat.
    const std::string swob = get("/inventoryManager/displaySwobInventory");
    EXPECT_NE(swob.find("<tr><th>Doid</th><th>Name</th><th>ProductId</th><th>OwnerDoid</th><th>StatusText</th>"
                        "<th>WobInteractions</th><th>IconAssetName</th></tr>\n"
                        "<tr><td>777</td><td>Hat &lt;i&gt;</td><td></td><td></td><td>worn &amp; new</td><td></td>"
                        "<td></td></tr>\n</table>"),
              std::string::npos)
        << swob;
}

// Restarts the host as external, so that even a caller on this machine is treated as remote.
TEST_F(InventoryPagesTest, RefusedWhenThePeerIsRemote)
{
    // The host is taken down from run mode 3 while its settings change, then raised again.
    host->setRunMode(1);
    host->setExternal(true);
    host->setBindAddr(InetAddrLoopback);
    host->setRunMode(3);
    const std::string page = get("/inventoryManager/displayInventoryTable");
    EXPECT_NE(page.find("403"), std::string::npos) << page;
    EXPECT_NE(page.find("service only answers local requests"), std::string::npos) << page;
    // A refusal must not give away any of the inventory.
    EXPECT_EQ(page.find("Buggy"), std::string::npos);
}

}  // namespace
