#pragma once

// The ZeroMQ binding in one include: context, socket, frame, message.
#include "mq/ZMQ.API.h"
#include "mq/ZMQ.Context.h"
#include "mq/ZMQ.Error.h"
#include "mq/ZMQ.Frame.h"
#include "mq/ZMQ.Message.h"
#include "mq/ZMQ.Socket.h"
#include "mq/ZMQ.Certificate.h"
