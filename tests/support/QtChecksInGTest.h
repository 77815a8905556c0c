#pragma once
// QVERIFY and QCOMPARE report to a QtTest run, which these GoogleTest programs do not have:
// a failed check, or a QTRY_ wait that ran out, would end the test early and quietly count it
// as passed. Every test program is compiled with this header first, so they report to
// GoogleTest instead; the QTRY_ waits are built on them and follow.

#include <QTest>
#include <gtest/gtest.h>

#undef QVERIFY
#define QVERIFY(statement) ASSERT_TRUE(static_cast<bool>(statement)) << #statement
#undef QVERIFY2
#define QVERIFY2(statement, description)                                                       \
    ASSERT_TRUE(static_cast<bool>(statement)) << #statement << ": " << (description)
#undef QCOMPARE
#define QCOMPARE(actual, expected) ASSERT_EQ(actual, expected)
