// Vertex deletion and the skeleton flips.
#include <gtest/gtest.h>

#include <random>

#include "engine/Triangulation.h"
#include "engine/tests/TriangulationOracle.h"

namespace {

PMyPoint P(float x, float y) { return PMyPoint(new CMyPoint(x, y)); }

bool IsBorderPoint(const CMyPoint* p) {
  for (const CTriangle* t : p->triangles) {
    const int k = t->IndexOf(p);
    if (!t->n[(k + 1) % 3] || !t->n[(k + 2) % 3]) return true;
  }
  return false;
}

TEST(TriangulationEditTest, DeleteCentreOfSquare) {
  const PMyPoint centre = P(2, 2.5f);
  CTriangulation t({P(0, 0), P(4, 0), P(4, 5), P(0, 5), centre});
  ASSERT_TRUE(t.BuildDelone());
  ASSERT_EQ(t.UsedCount(), 4);
  ASSERT_TRUE(t.DeleteTriangulationVertex(centre.get()));
  EXPECT_EQ(t.UsedCount(), 2);
  EXPECT_TRUE(centre->Has(kPtDeleted));
  EXPECT_TRUE(centre->triangles.empty());
  EXPECT_EQ(CheckTriangulation(t), "");
}

TEST(TriangulationEditTest, RefusalsChangeNothing) {
  const PMyPoint centre = P(2, 2), corner = P(0, 0), d = P(0, 4);
  CTriangulation t({corner, P(4, 0), P(4, 4), d, centre});
  ASSERT_TRUE(t.BuildDelone());
  // A border point (spec'd to throw) and a rib end are refused alike.
  EXPECT_FALSE(t.DeleteTriangulationVertex(corner.get()));
  centre->Set(kPtRibMark);
  EXPECT_FALSE(t.DeleteTriangulationVertex(centre.get()));
  centre->Clear(kPtRibMark);
  EXPECT_EQ(t.UsedCount(), 4);
  EXPECT_EQ(CheckTriangulation(t), "");
  // A marked edge on the hole's border keeps its mark.
  ASSERT_TRUE(t.SetRestrRibInfo(corner.get(), d.get(), 0, 255));
  corner->Clear(kPtRibMark);
  ASSERT_TRUE(t.DeleteTriangulationVertex(centre.get()));
  int i = 0;
  const CTriangle* tr = t.FindTriangle(corner.get(), d.get(), &i);
  ASSERT_NE(tr, nullptr);
  EXPECT_EQ(tr->r[i], 1);
  EXPECT_EQ(CheckTriangulation(t), "");
}

// Deleting interior points one by one keeps the area and the Delaunay
// property of what remains.
TEST(TriangulationEditTest, RandomDeletionsStayDelaunay) {
  std::mt19937 rng(77);
  for (Shape shape : kShapes) {
    for (bool rect : {false, true}) {
      std::vector<PMyPoint> pts = MakePoints(shape, 120, 64, rng);
      CTriangulation t(pts);
      if (t.PointCount() < 4) continue;
      ASSERT_TRUE(rect ? t.BuildDelone2(Corners(64)) : t.BuildDelone());
      std::vector<CMyPoint*> inner;
      for (const PMyPoint& p : t.Points())
        if (!IsBorderPoint(p.get())) inner.push_back(p.get());
      std::shuffle(inner.begin(), inner.end(), rng);
      const std::string before = CheckTriangulation(t);
      ASSERT_EQ(before, "");
      for (size_t k = 0; k < inner.size() && k < 40; ++k) {
        const int32_t used = t.UsedCount();
        ASSERT_TRUE(t.DeleteTriangulationVertex(inner[k])) << ShapeName(shape);
        ASSERT_EQ(t.UsedCount(), used - 2);
        ASSERT_EQ(CheckTriangulation(t), "") << ShapeName(shape) << " after " << k;
      }
    }
  }
}

TEST(TriangulationEditTest, Improve4LensJoinsSkeletonPoints) {
  // The sweep joins (5, -1)-(5, 1) poorly; with skeleton marks on the far
  // ends the lens flip joins (0, 0) and (10, 0) instead.
  const PMyPoint l = P(0, 0), bottom = P(5, -3), top = P(5, 3), r = P(10, 0);
  CTriangulation t({l, bottom, top, r});
  ASSERT_TRUE(t.BuildDelone());
  ASSERT_NE(t.FindTriangle(bottom.get(), top.get()), nullptr);
  l->Set(kPtSkeleton8 | kPtSkeleton40);
  r->Set(kPtSkeleton8 | kPtSkeleton40);
  t.Improve4Lens();
  EXPECT_NE(t.FindTriangle(l.get(), r.get()), nullptr);
  EXPECT_EQ(t.FindTriangle(bottom.get(), top.get()), nullptr);
  EXPECT_EQ(t.UsedCount(), 2);
  CheckOptions o;
  o.delaunay = false;  // the lens flip ignores the circle test
  EXPECT_EQ(CheckTriangulation(t, o), "");
}

}  // namespace
