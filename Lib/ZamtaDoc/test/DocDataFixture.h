// A document record wired to fake services: the item service "pobman", "AvPro", "dobRepository",
// the content path (served by the default local service), the object properties, and a manager
// whose definitions run on the real script engine.
#pragma once

#include "DocScriptFixture.h"
#include "FakeDocOidprops.h"
#include "LocalServices.h"
#include "NarrowText.h"
#include "ZamtaDoc/PixDocData.h"
#include "ZamtaDoc/PixZamtaDocManager.h"

#include <map>
#include <string>
#include <vector>

constexpr u64 TestPoid = 900;
constexpr u64 TestDoid = 5001;
constexpr u64 TestOwner = 4711;

// A missing text prints as "(null)", so a comparison can tell it from an empty one.
inline std::string Text(const WChar* text)
{
    return text != nullptr ? NarrowText(text) : "(null)";
}

// The literals repeat TestDoid and TestOwner and have to change with them. Without an owner the
// element is left out altogether. One test cuts the opening Answer tag by its length, so the text
// must begin with exactly that tag.
inline std::u16string ItemAnswer(const std::u16string& url, bool withOwner = true)
{
    return u"<Answer><Success>1</Success><Details>5001</Details><Piad>7</Piad><ProductsPid>8</ProductsPid>" +
           std::u16string(withOwner ? u"<Owner>4711</Owner>" : u"") + u"<Url>" + url + u"</Url></Answer>";
}

// Keeps one word per notice in order of arrival, so tests can check both which notices came and
// that no others did.
class RecordingDocUser final : public PixDocDataUser
{
public:
    void onDocDataLoaded(PixDocData*) override { heard.push_back("loaded"); }
    void onDocDataLoadError(PixDocData*) override { heard.push_back("loadError"); }
    void onDocDataSaved(PixDocData*, bool failed) override { heard.push_back(failed ? "saveFailed" : "saved"); }
    void onDocDataGoingAway(PixDocData*) override { heard.push_back("gone"); }
    void onDocDataCopyHolderLoadSuccess(PixDocData*) override { heard.push_back("holders"); }
    void onDocDataCopyHolderLoadError(PixDocData*) override { heard.push_back("holdersError"); }
    void onDocDataCopyGiven(PixDocData*, int, int, int, int) override { heard.push_back("given"); }
    void onDocDataCopiesDeleted(PixDocData*) override { heard.push_back("deleted"); }
    void onDocDataCopiesUpdated(PixDocData*) override { heard.push_back("updated"); }
    void onDocDataHoldersCalled(PixDocData*) override { heard.push_back("called"); }
    void onDocDataListed(PixDocData*) override { heard.push_back("listed"); }
    std::string last() const { return heard.empty() ? "(none)" : heard.back(); }
    std::vector<std::string> heard;
};

class DocDataFixture : public DocScriptFixture
{
protected:
    DocDataFixture()
    {
        // The services have to be reachable before a record starts loading; the answers below can
        // be replaced by a test at any time before the request that reads them.
        for (FakeAvManService* s : {&pobman, &avpro, &repository, &content})
            local.serve(s);
        local.homeHere({TestPoid, TestDoid, TestOwner, 777});
        putScript(u"script/doc/letter.zs", LetterScript());
        pobman.answer = ItemAnswer(u"script/doc/letter.zs");
        avpro.answer = u"<Answer><AvatarName>Ann</AvatarName></Answer>";
        repository.answer = u"<Answer><edprops></edprops></Answer>";
        // A value unlike the other ids here, so a test can see which requests carry it.
        local.factory->setDefaultAuthDoid(321);
        content.answer = u"<DocData><EditorAvoid>777</EditorAvoid><AvatarName>Bob</AvatarName><Edited>1</Edited>"
                         u"<UserData><DocTitle>Hello</DocTitle><DocText>Body</DocText><Greeting>hey</Greeting>"
                         u"<AllowTakeCopy>on</AllowTakeCopy></UserData></DocData>";
    }
    // Records go before the manager, because a definition that ends while a record still uses it
    // is logged as an error. The manager is null when a test has deleted it already.
    ~DocDataFixture() override
    {
        for (PoxDocData* d : docs)
            d->deleteMe();
        if (managerObject != nullptr)
            managerObject->deleteMe();
    }
    // The document manager, on the fixture's services (its engine on the script queue).
    PoxZamtaDocManager* newManager()
    {
        PoxZamtaDocManager* m = NewZamtaDocManager();
        m->setEnvironment(env);
        m->setScriptAssetManager(assets->myScriptAssetManager());
        // Scripts run on this queue, while the tests start record operations on local.vq; run()
        // therefore advances both.
        m->setEventQueue(vq.queue());
        m->setAvManClientFactory(local.factory);
        m->setOidpropManager(&oidprops);
        m->setFiberTaskFactory(local.fibers);
        m->setRunMode(RunModeOperating);
        return m;
    }
    // Wires a record as the manager would, but may set both ids, and adds the recording user
    // before loading so that no notice is missed.
    PixDocData* newDoc(u64 poid, u64 doid)
    {
        PoxDocData* made = NewDocData();
        made->setEnvironment(env);
        made->setPoid(poid);
        made->setDocumentDoid(doid);
        made->setDocManager(manager);
        made->setOidpropManager(&oidprops);
        made->setFiberTaskFactory(local.fibers);
        made->pixDocData()->setAvManClientFactory(local.factory);
        made->setRunMode(RunModeOperating);
        made->pixDocData()->addUser(&user);
        // docs and faces run in parallel: the same index is the same record, and forget() erases
        // from both.
        docs.push_back(made);
        faces.push_back(made->pixDocData());
        return made->pixDocData();
    }
    // Forgets a record that deleted itself.
    void forget(PixDocData* doc)
    {
        // Without this the destructor would delete the record a second time. An unknown record
        // changes nothing.
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i] == doc) {
                faces.erase(faces.begin() + static_cast<long>(i));
                docs.erase(docs.begin() + static_cast<long>(i));
                return;
            }
    }
    // Starts the operation's event and runs both queues for a few seconds.
    void run(DocDataUserNotifyData* operation, double seconds = 4.0)
    {
        // A failed ASSERT leaves this function only; the calling test goes on.
        ASSERT_NE(operation, nullptr);
        operation->start();
        // About 40 steps of 0.1 for the default time, so work handed from one queue to the other
        // gets its turn.
        for (double t = 0; t < seconds; t += 0.1) {
            local.vq.advance(0.1);
            vq.advance(0.1);
        }
    }
    PixDocData* loaded(u64 poid = TestPoid, u64 doid = 0)
    {
        PixDocData* doc = newDoc(poid, doid);
        run(doc->load(local.vq.queue()));
        // An EXPECT, so the record is returned even when loading failed.
        EXPECT_EQ(user.last(), "loaded");
        return doc;
    }
    // Keyed by the document's doid, not by the poid.
    FakeDocNode& docNode() { return oidprops.node(TestDoid, u"/p_ZamtaDoc"); }

    LocalServices local;
    FakeAvManService pobman{u"pobman"};
    FakeAvManService avpro{u"AvPro"};
    FakeAvManService repository{u"dobRepository"};
    FakeAvManService content{u""};
    FakeDocOidprops oidprops;
    // Built while the fixture's members are initialised, so it must stay below local and oidprops,
    // whose addresses and services it takes.
    PoxZamtaDocManager* managerObject = newManager();
    PixZamtaDocManager* manager = managerObject->pixZamtaDocManager();
    RecordingDocUser user;
    std::vector<PoxDocData*> docs;
    std::vector<PixDocData*> faces;
};
