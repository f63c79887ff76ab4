// The test doubles keep the file seam's contract as the hosts do.

#include "testkit/file_system_contract.hpp"

namespace squash::testkit {
namespace {

using Doubles = testing::Types<MemorySubject, FaultySubject>;
INSTANTIATE_TYPED_TEST_SUITE_P(Doubles, FileSystemContractTest, Doubles);

}  // namespace
}  // namespace squash::testkit
