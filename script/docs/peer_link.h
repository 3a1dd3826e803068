// The grid's side of the link to its peer Basic script, without the script headers: a grid
// that closes tells its formula document to forget it. Called by the grid document.
#pragma once

class CDocument;

// Makes the Basic script document forget its peer grid; nothing for other documents.
void ForgetPeerGridOf(CDocument* script);
