#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

namespace quillmark::test {

// The part of a view that the view names (setObjectName), found as a user's
// tools find it rather than through an accessor kept for the tests. A
// missing or doubled name fails the test at the question.
template <typename Part> Part* namedChild(const QObject& view, const char* name)
{
    const auto found = view.findChildren<Part*>(QString::fromLatin1(name));
    EXPECT_EQ(found.size(), 1) << "parts named " << name;
    return found.value(0);
}

} // namespace quillmark::test
