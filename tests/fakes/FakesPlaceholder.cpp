// Keeps the fakes library non-empty while it grows.
namespace tillora_fakes_detail { int placeholder = 0; }
