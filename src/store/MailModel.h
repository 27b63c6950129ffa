#pragma once

// Every entity of the mail store, for code that walks the model.
#include "Context.h"
#include "Mail.h"
#include "Mailbox.h"
#include "Message_qPort.h"
#include "SMSSetting.h"
#include "addressee.h"
#include "attachment.h"
#include "attachmentFolder.h"
#include "ccAddressee.h"
#include "fromAddress.h"
#include "header.h"
#include "qPortServer.h"
#include "remoteServer.h"
