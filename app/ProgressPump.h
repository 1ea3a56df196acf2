#pragma once
// Keeps a window answering while a worker waits for it inside a sent message:
// dispatches the messages already queued for the thread.

// Dispatches at most limit queued messages; a WM_QUIT among them is posted
// again for the thread's own loop and ends the pump.
void PumpPendingMessages(int limit);
