#include <gtest/gtest.h>

#include "mq/ZMQ.h"

namespace wisp {
namespace {

std::string LoadError(const std::string& AFileName) {
  TZMQApi api;
  try {
    FreeZMQLibrary(LoadZMQLibrary(AFileName, api));
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(api.zmq_ctx_new, nullptr);
    return e.Message();
  }
  return "";
}

TEST(ZMQBinding, LoadedAtStartUpWithEveryEntryPoint) {
  ASSERT_TRUE(ZMQLoaded());
  const TZMQApi& api = ZMQAPI();
  EXPECT_NE(api.zmq_ctx_new, nullptr);
  EXPECT_NE(api.zmq_msg_send, nullptr);
  EXPECT_NE(api.zmq_curve_keypair, nullptr);
  InitializeZMQ();  // a second start-up does nothing
  EXPECT_EQ(&ZMQAPI(), &api);
}

TEST(ZMQBinding, StartUpFailureTexts) {
  EXPECT_EQ(LoadError("libwisp-no-such-library.so"),
            "Load libwisp-no-such-library.so failed.  You must deploy the library with your "
            "module.");
  // zlib is there but is not ZeroMQ: the first entry point is missing.
  EXPECT_EQ(LoadError("libz.so.1"), "zmq_ctx_new is not found");
}

TEST(ZContext, CreatesLazilyAndClosesLeftoverSockets) {
  auto context = std::make_unique<TZContext>();
  EXPECT_EQ(context->SocketCount(), 0);
  TZSocket a(context.get(), TZSocketType::Push);
  TZSocket b(context.get(), TZSocketType::Pull);
  EXPECT_EQ(context->SocketCount(), 2);
  a.Free(context.get());
  EXPECT_EQ(context->SocketCount(), 1);
  context.reset();  // closes b and terminates without hanging
}

TEST(ZContext, ShadowSharesTheNativeContext) {
  TZContext origin;
  std::unique_ptr<TZContext> shadow = origin.Shadow();
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(shadow->IsShadow());
  EXPECT_FALSE(origin.IsShadow());
  // inproc endpoints only reach sockets of the same native context.
  TZSocket pull(&origin, TZSocketType::Pull);
  ASSERT_EQ(pull.Bind("inproc://wisp-shadow"), 0);
  TZSocket push(shadow.get(), TZSocketType::Push);
  ASSERT_TRUE(push.Connect("inproc://wisp-shadow"));
  PZMessage message = TZMessage::Create();
  message->PushString("through the shadow");
  ASSERT_TRUE(push.Send(message));
  ASSERT_EQ(pull.Poll(ZPOLLIN, 5000), TZPollResult::PollAvailable);
  PZMessage received = pull.Receive();
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->PopString(), "through the shadow");
  shadow.reset();  // closes its socket, leaves the origin's context alive
  TZSocket still(&origin, TZSocketType::Push);
  EXPECT_TRUE(still.IsOpen());
}

}  // namespace
}  // namespace wisp
