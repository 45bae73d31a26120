#[derive(Error, Debug)]
#[error(transparent)]
pub struct Opaque(#[from] anyhow_like::Inner);

#[derive(Error, Debug)]
pub enum Wrapper {
    #[error(transparent)]
    Other(Box<dyn std::error::Error + Send + Sync + 'static>),
}
