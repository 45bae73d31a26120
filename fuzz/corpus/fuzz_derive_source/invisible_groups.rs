#[derive(Error, Debug)]
#[error("{a} {}", $[1 + 2])]
pub struct Substituted<T> {
    #[source]
    a: $[Option<$[T]>],
    #[backtrace]
    b: $[Option<std::backtrace::Backtrace>],
}

#[derive(Error, Debug)]
pub enum FromMacro<T> {
    #[error(transparent)]
    A($[Box<dyn std::error::Error + Send + Sync>]),
    #[error("{0}")]
    B(#[from] $[$[T]]),
}
