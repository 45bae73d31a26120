#[derive(Error, Debug)]
#[error("read {path}")]
pub struct ReadError {
    path: String,
    #[source]
    io: std::io::Error,
}
