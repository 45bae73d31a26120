#[derive(Error, Debug)]
#[error("{0} at {1:#x}")]
struct At(String, u32);
