// The skeleton asset: parent tables with and without the master root, parent-relative and model
// positions, names, orientations and their change of axes (against Eigen), memory size, and the
// answers before the tables exist.
#include "Som/LoadedSkeletonAsset.h"

#include "Math/FastOri.h"
#include "Som/SomDasp.h"

#include "TestLogCapture.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Owns one asset for the length of a test; the destructor calls destroy(), so the asset also goes
// when an ASSERT leaves the test early.
struct Asset
{
    PixLoadedSkeletonAsset* a = NewLoadedSkeletonAsset1();
    ~Asset() { a->destroy(); }
};

// One record for each value, in order, record 0 standing for the master root. A later record names
// its parent by record number. With the root left out, joint i is record i + 1 and a parent value
// v becomes v - 1, so {0, 0, 1, 2} gives the parents -1, 0, 1.
std::vector<SomSkeletonJointParentIndex> parentRecords(std::initializer_list<u32> values)
{
    std::vector<SomSkeletonJointParentIndex> r;
    for (u32 v : values)
        r.push_back({v});
    return r;
}

// Name records are in the order of the parent records, master root first, so with the root left
// out joint i has the name at i + 1.
std::vector<SomSkeletonJointName> nameRecords(std::initializer_list<const WChar*> names)
{
    std::vector<SomSkeletonJointName> r;
    for (const WChar* n : names)
        r.push_back({StringIdToStringIdLeaky(GetStringId(n))});
    return r;
}

// Compares with a small tolerance, as parent-relative positions are differences of doubles and
// model positions are sums.
bool same(const Triple& a, const Triple& b)
{
    return std::abs(a.x() - b.x()) < 1e-12 && std::abs(a.y() - b.y()) < 1e-12 && std::abs(a.z() - b.z()) < 1e-12;
}

TEST(LoadedSkeletonAsset, ParentsPositionsAndNamesWithoutTheMasterRoot)
{
    Asset s;
    const auto parents = parentRecords({0, 0, 1, 2});
    // Model-space input without an entry for the master root: three positions go with four parent
    // records and four names.
    const SomTriple positions[3] = {{1, 0, 0}, {1, 2, 0}, {1, 2, 3}};
    const auto names = nameRecords({u"master", u"Hips", u"Spine", u"Head"});
    // setParents comes first because it fixes the joint count; setPositions and setNames take
    // none. The asset is complete once all three are in, without orientations.
    s.a->setParents(3, false, parents.data());
    EXPECT_FALSE(s.a->isComplete());
    s.a->setPositions(positions);
    s.a->setNames(names.data());
    EXPECT_TRUE(s.a->isComplete());
    ASSERT_EQ(3u, s.a->jointCount());
    EXPECT_EQ(-1, s.a->parents()[0]);
    EXPECT_EQ(0, s.a->parents()[1]);
    EXPECT_EQ(1, s.a->parents()[2]);
    // Parent-relative positions; a joint without a parent keeps its input.
    EXPECT_TRUE(same(Triple(1, 0, 0), s.a->positions()[0]));
    EXPECT_TRUE(same(Triple(0, 2, 0), s.a->positions()[1]));
    EXPECT_TRUE(same(Triple(0, 0, 3), s.a->positions()[2]));

    PixSkeletonAssetQuery* q = s.a->queryFace();
    Triple model;
    // The relative positions up the chain of joint 2 add up to its input again: (0, 0, 3) + (0, 2,
    // 0) + (1, 0, 0) = (1, 2, 3). Index -1, the parent of a top joint, gives the origin.
    q->modelPosition(2, &model);
    EXPECT_TRUE(same(Triple(1, 2, 3), model));
    q->modelPosition(-1, &model);
    EXPECT_TRUE(same(Triple(0, 0, 0), model));
    // Names are found whatever their case, by the query and by its nameLookup() alike; an unknown
    // name gives -1.
    EXPECT_EQ(1, q->jointIndex(u"SPINE"));
    EXPECT_EQ(1, q->nameLookup()->jointIndex(u"spine"));
    EXPECT_EQ(-1, q->jointIndex(u"Tail"));
    EXPECT_EQ(std::u16string(u"Head"), q->jointName(2));
    Triple p;
    int parent = 0;
    const WChar* name = nullptr;
    q->joint(1, &p, &parent, &name);
    EXPECT_EQ(0, parent);
    EXPECT_EQ(std::u16string(u"Spine"), name);

    TestLogCapture log(u"Graphics");
    q->logJoints();
    EXPECT_TRUE(log.has(u"LoadedSkeletonAsset1: joint 1 = Spine\n", 5));
}

TEST(LoadedSkeletonAsset, TheMasterRootKeptAsJointZero)
{
    Asset s;
    // With the root kept, table entries have the numbers of the records and parent values are used
    // unshifted. The root's own value does not count: 3001 still becomes -1.
    const auto parents = parentRecords({3001, 0, 1});
    const SomTriple positions[2] = {{0, 1, 0}, {0, 1, 5}};
    s.a->setParents(2, true, parents.data());
    s.a->setPositions(positions);
    // jointCount() leaves the root out: it is 2 although the tables have entries 0 to 2.
    ASSERT_EQ(2u, s.a->jointCount());
    EXPECT_EQ(-1, s.a->parents()[0]);
    EXPECT_EQ(0, s.a->parents()[1]);
    EXPECT_EQ(1, s.a->parents()[2]);
    // The root has no input position and sits at the origin, so input position i lands in entry i
    // + 1.
    EXPECT_TRUE(same(Triple(0, 0, 0), s.a->positions()[0]));
    EXPECT_TRUE(same(Triple(0, 1, 0), s.a->positions()[1]));  // child of the master root: as read
    EXPECT_TRUE(same(Triple(0, 0, 5), s.a->positions()[2]));
}

TEST(LoadedSkeletonAsset, LongNamesAndTheMemorySize)
{
    Asset s;
    const std::u16string fifty(50, u'n');
    const auto parents = parentRecords({0, 0, 1});
    const SomTriple positions[2] = {};
    const auto names = nameRecords({u"", fifty.c_str(), u"abc"});
    const SomSkeletonJointMaxWorldOri oris[3] = {};
    s.a->setParents(2, false, parents.data());
    s.a->setPositions(positions);
    s.a->setNames(names.data());
    s.a->setOrientations(oris, true);
    EXPECT_EQ(fifty, s.a->names()[0]);
    SomSkeletonAssetJoint joints[2];
    s.a->queryFace()->copyJoints(joints, 2);
    // copyJoints cuts a name to 39 characters to fit the joint record, while names() keeps all 50.
    EXPECT_EQ(std::u16string(39, u'n'), joints[0].name);
    EXPECT_EQ(-1, joints[0].parent);
    EXPECT_EQ(std::u16string(u"abc"), joints[1].name);
    // total is 50 + 3, the characters of both joint names; the dropped root does not count. The
    // sum is 8 + 48 + 8 + 114 + 64 = 242 bytes.
    const u32 n = 2, total = 53;
    EXPECT_EQ(4 * n + 24 * n + 4 * n + (2 * total + 4 * n) + 32 * n, s.a->memorySize());
}

TEST(LoadedSkeletonAsset, BeforeTheParentsAndOutsideTheJoints)
{
    Asset s;
    PixSkeletonAssetQuery* q = s.a->queryFace();
    const SomTriple positions[2] = {};
    s.a->setPositions(positions);  // before setParents: nothing
    EXPECT_EQ(0u, s.a->jointCount());
    EXPECT_EQ(nullptr, s.a->parents());
    EXPECT_EQ(-1, q->jointIndex(u"x"));
    EXPECT_EQ(nullptr, q->jointName(0));
    Triple p(5, 5, 5);
    // The output is overwritten with the origin even when there are no joints, so the 5s must be
    // gone.
    q->modelPosition(0, &p);
    EXPECT_TRUE(same(Triple(0, 0, 0), p));
    FastOri o(1, 0, 0, 0);
    q->orientation(&o, 0, false);
    EXPECT_EQ(1.0f, o.w);
    EXPECT_EQ(0u, s.a->memorySize());

    // A parent beyond the joints is none; a loop of parents still ends.
    TestLogCapture log(u"Graphics");
    // Joint 0 has parent 1 and joint 1 has parent 0, a loop; joint 2 names record 900, which
    // becomes -1 and logs the one line expected below.
    const auto parents = parentRecords({0, 2, 1, 900});
    const SomTriple looped[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    s.a->setParents(3, false, parents.data());
    s.a->setPositions(looped);
    EXPECT_EQ(-1, s.a->parents()[2]);
    EXPECT_EQ(1, s.a->parents()[0]);
    EXPECT_EQ(0, s.a->parents()[1]);
    EXPECT_EQ(1u, log.lines.size());
    // Only the return matters here: walking up from joint 0 must end although the loop has no top.
    q->modelPosition(0, &p);
    int parent = 7;
    const WChar* name = u"x";
    // Index 3 is one past the last joint; parent and name start with other values to show that
    // both are written.
    q->joint(3, &p, &parent, &name);
    EXPECT_EQ(-1, parent);
    EXPECT_EQ(nullptr, name);
}

// Eigen's constructor takes w first, so the fields cannot be passed in x, y, z, w order.
Eigen::Quaterniond eigen(const FastOri& o)
{
    return Eigen::Quaterniond(o.w, o.x, o.y, o.z);
}

TEST(LoadedSkeletonAsset, OrientationsAndTheirChangeOfAxes)
{
    std::mt19937 random(110);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    const int n = 6;
    std::vector<SomSkeletonJointMaxWorldOri> records(n + 1);
    std::vector<FastOri> stored(n + 1);
    for (int i = 0; i <= n; ++i) {
        FastOri q;
        q.setQuat(static_cast<float>(d(random)), static_cast<float>(d(random)), static_cast<float>(d(random)),
                  static_cast<float>(d(random)));
        // The packed record loses precision, so the expected value is the record decoded again,
        // not q. That allows an exact comparison with the unconverted asset below.
        q.marshalAnimationDasp(&records[static_cast<size_t>(i)].ori);
        stored[static_cast<size_t>(i)].demarshalAnimationDasp(records[static_cast<size_t>(i)].ori);
    }
    std::vector<SomSkeletonJointParentIndex> parents(n + 1);
    Asset plain, converted;
    plain.a->setParents(n, false, parents.data());
    plain.a->setOrientations(records.data(), false);
    converted.a->setParents(n, false, parents.data());
    converted.a->setOrientations(records.data(), true);

    // The three columns are perpendicular unit vectors with determinant 1, a proper rotation, as
    // the conversion to a quaternion requires.
    Eigen::Matrix3d columns;
    columns.col(0) << -1, 0, 0;  // right
    columns.col(1) << 0, 0, 1;   // up
    columns.col(2) << 0, 1, 0;   // backward
    const Eigen::Quaterniond axes(columns);
    for (int i = 0; i < n; ++i) {
        // Record 0 belongs to the master root, which is left out, so joint i is compared with
        // record i + 1.
        const FastOri& q = stored[static_cast<size_t>(i + 1)];
        EXPECT_TRUE(FastOri::equal(q, plain.a->orientations(false)[i]));
        EXPECT_TRUE(FastOri::equal(q, plain.a->orientations(true)[i]));
        const Eigen::Quaterniond qe = eigen(q);
        // Negating z alone gives the inverse of q reflected through the plane z = 0. The converted
        // asset returns this form for true and the plain inverse for false, both in the new axes.
        const Eigen::Quaterniond mirror(qe.w(), qe.x(), qe.y(), -qe.z());
        const Eigen::Matrix3d a = (axes.inverse() * qe.inverse() * axes).toRotationMatrix();
        const Eigen::Matrix3d b = (axes.inverse() * mirror * axes).toRotationMatrix();
        FastOri got;
        converted.a->queryFace()->orientation(&got, i, false);
        // Rotation matrices are compared because q and -q are the same rotation.
        EXPECT_TRUE(eigen(got).toRotationMatrix().isApprox(a, 1e-5)) << i;
        converted.a->queryFace()->orientation(&got, i, true);
        EXPECT_TRUE(eigen(got).toRotationMatrix().isApprox(b, 1e-5)) << i;
    }
}

}  // namespace
